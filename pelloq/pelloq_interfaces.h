// The component's automation interfaces, class and library identities. The member tables
// (pelloq_members.cpp) are the type library; pelloq.idl documents the same interfaces.
#pragma once

#include "platform/com/com_abi.h"
#include "platform/com/dispatch.h"

namespace pelloq {

using platform::com::BSTR;
using platform::com::CLSID;
using platform::com::GUID;
using platform::com::HRESULT;
using platform::com::IDispatch;
using platform::com::IID;
using platform::com::IUnknown;
using platform::com::LONG;
using platform::com::MemberTable;

// PELLOQLib 1.0, locale 0x0409.
inline constexpr GUID LIBID_PELLOQLib = {
    0x0903E6D0, 0x9488, 0x4EA8, {0x87, 0xC5, 0x38, 0x43, 0xC6, 0xDE, 0x84, 0x3C}};
// This identity is used both in the module's factory table and in its registration.
inline constexpr CLSID CLSID_connection = {
    0x7C456F35, 0x3F04, 0x411D, {0x87, 0xD2, 0x45, 0xA0, 0x8E, 0xC7, 0xDB, 0x46}};
inline constexpr CLSID CLSID_recordset = {
    0xC00EC774, 0x4D54, 0x41A0, {0xBE, 0xFD, 0xD3, 0x85, 0xCE, 0x39, 0x2B, 0x8F}};

// The order of the virtual members is the interface's slot layout after IDispatch. Reordering or
// inserting members would move the slots that compiled callers use.
struct Iconnection : IDispatch {
  static constexpr IID kIid = {
      0x7D3B6E4C, 0xA85A, 0x4595, {0x99, 0x83, 0xEF, 0x42, 0x3A, 0xF1, 0x9C, 0xF3}};
  // The member table gives the names and dispatch identities for late-bound script calls.
  static const MemberTable& Members();

  // These two are the page hooks that the web server calls; they give Login the page's Request
  // object.
  virtual HRESULT OnStartPage(IUnknown* piUnk) = 0;
  virtual HRESULT OnEndPage() = 0;
  // Login takes the visitor address from the page; LoginE takes it as its first argument.
  virtual HRESULT Login(BSTR HostIP, BSTR UserName, BSTR Password, LONG* pVal) = 0;
  virtual HRESULT Logout() = 0;
  virtual HRESULT ErrorMessage(LONG errorcode, BSTR* pVal) = 0;
  virtual HRESULT SetLanguage(LONG LangID) = 0;
  virtual HRESULT GetLibCount(BSTR HostIP, LONG* pVal) = 0;
  virtual HRESULT GetLibInfo(LONG No, LONG* pVal) = 0;
  virtual HRESULT GetLibInfoValue(BSTR Field, BSTR* pVal) = 0;
  virtual HRESULT GetUserRight(BSTR HostIP, BSTR UserName, BSTR* pVal) = 0;
  virtual HRESULT GetUserInfo(BSTR HostIP, BSTR UserName, LONG* pVal) = 0;
  virtual HRESULT GetUserInfoValue(BSTR Field, BSTR* pVal) = 0;
  // LoginE, ErrorMessageE and LogoutLink come after GetUserInfoValue, so the earlier slots keep
  // their positions.
  virtual HRESULT LoginE(BSTR UserIP, BSTR HostIP, BSTR UserName, BSTR Password, LONG* pVal) = 0;
  virtual HRESULT ErrorMessageE(LONG errorcode, BSTR* pVal) = 0;
  virtual HRESULT LogoutLink(BSTR HostIP, LONG LinkID, LONG* pVal) = 0;
};

struct Irecordset : IDispatch {
  static constexpr IID kIid = {
      0x406D7911, 0x218C, 0x42EC, {0xAD, 0x3D, 0x2E, 0x66, 0xFA, 0xB1, 0x29, 0x8E}};
  static const MemberTable& Members();

  // Members named get_ and put_ form properties: QueryID can be read and written, while
  // RecordCount can only be read.
  virtual HRESULT get_RecordCount(LONG* pVal) = 0;
  virtual HRESULT get_QueryID(BSTR* pVal) = 0;
  virtual HRESULT put_QueryID(BSTR newVal) = 0;
  virtual HRESULT CloseQueryID(BSTR QueryID) = 0;
  // The begin and end texts are the only difference between ReadBulkRecordEx and ReadBulkRecord.
  virtual HRESULT ReadBulkRecord(LONG RecordStart, LONG RecordNum, BSTR FieldStr, BSTR QueryID,
                                 LONG* pVal) = 0;
  virtual HRESULT ReadBulkRecordEx(LONG RecordStart, LONG RecordNum, BSTR FieldStr, BSTR QueryID,
                                   BSTR begin, BSTR end, LONG* pVal) = 0;
  // Column comes before Row here, the same order BulkResult::FieldValue takes.
  virtual HRESULT ReadBulkRecordFieldValue(LONG Column, LONG Row, BSTR* pVal) = 0;
  virtual HRESULT CloseBulkRecord() = 0;
  virtual HRESULT Execute(BSTR HostIP, LONG UserID, BSTR SQL, LONG* pVal) = 0;
  // Each class keeps its own language code, so both interfaces have a SetLanguage.
  virtual HRESULT SetLanguage(LONG LangID) = 0;
};

}  // namespace pelloq
