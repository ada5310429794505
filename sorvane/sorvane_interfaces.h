// The control's automation identity: the type library "Sorvane" 2.0, the coclass SorvanX, the
// dual interface ISorvanX (vtable order as in sorvane.idl) and the events of ISorvanXEvents. The
// member table (sorvane_members.cpp) is the type library; sorvane.idl documents the same.
#pragma once

#include "platform/com/com_abi.h"
#include "platform/com/dispatch.h"

namespace sorvane {

using platform::com::BSTR;
using platform::com::CLSID;
using platform::com::DISPID;
using platform::com::GUID;
using platform::com::HRESULT;
using platform::com::IDispatch;
using platform::com::IID;
using platform::com::IUnknown;
using platform::com::LONG;
using platform::com::MemberTable;
using platform::com::SHORT;
using platform::com::ULONG;
using platform::com::VARIANT_BOOL;

// Sorvane 2.0, locale 0x0409, a control library.
inline constexpr GUID LIBID_Sorvane = {
    0x1E04118B, 0x65A3, 0x401C, {0xB0, 0xCF, 0x33, 0xDE, 0xDB, 0x29, 0x3E, 0x49}};
// The class identifier that the module's class factory table and its registration both key on; a
// host creates the control by this value.
inline constexpr CLSID CLSID_SorvanX = {
    0xD347109D, 0x04FD, 0x40F5, {0x86, 0x67, 0x90, 0x34, 0xC6, 0xAD, 0xB1, 0x1B}};
// The event dispinterface, registered beside ISorvanX in the type library; the kOn* DISPIDs below
// are its members.
inline constexpr IID DIID_ISorvanXEvents = {
    0x7BC01155, 0xE224, 0x4DC4, {0x86, 0xA7, 0x3D, 0xE7, 0x87, 0xCF, 0xB5, 0x4A}};
// Registered as the control's ProgID; the module registers no version-independent ProgID beside
// it.
inline constexpr const char* kProgId = "Sorvane.SorvanX";
// These two numbers go into the type library registration, while the class registration carries
// its own "2.0" text, so a version change has to be made in both places.
inline constexpr platform::com::WORD kLibMajorVersion = 2;
inline constexpr platform::com::WORD kLibMinorVersion = 0;
inline constexpr platform::com::DWORD kControlLibraryFlag = 2;  // LIBFLAG_FCONTROL
// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL.
inline constexpr platform::com::DWORD kMiscStatus = 0x12000;
// Creation refused because the host did not prepare its process for web content before its
// application object (CO_E_NOTINITIALIZED: the host skipped a set-up step). README.md says what
// a host needs.
inline constexpr platform::com::HRESULT kHostNotPrepared = platform::com::Hresult(0x800401F0);

// The enumerations of the standard properties.
enum TxActiveFormBorderStyle : LONG { afbNone = 0, afbSingle = 1, afbSunken = 2, afbRaised = 3 };
// PrintScale takes these values; the form's stored default of 1 is poProportional.
enum TxPrintScale : LONG { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum TxMouseButton : LONG { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TxCommonAVI : LONG {
  aviNone = 0,
  aviFindFolder = 1,
  aviFindFile = 2,
  aviFindComputer = 3,
  aviCopyFiles = 4,
  aviCopyFile = 5,
  aviRecycleFile = 6,
  aviEmptyRecycle = 7,
  aviDeleteFile = 8
};

// DISPIDs of ISorvanXEvents.
inline constexpr DISPID kOnActivate = 1;
// The numbers skip 4, 8 to 10 and 12 to 15, and events without a constant here have no DISPID in
// this header; each value must match the event interface a page's sink binds to, so none may be
// renumbered.
inline constexpr DISPID kOnClick = 2;
inline constexpr DISPID kOnCreate = 3;
inline constexpr DISPID kOnDblClick = 5;
inline constexpr DISPID kOnDestroy = 6;
inline constexpr DISPID kOnDeactivate = 7;
// The only event here with an argument: the form hands the key to FormHooks::keyPress and takes
// back the key the sink leaves, instead of going through the argument-less fire hook.
inline constexpr DISPID kOnKeyPress = 11;
inline constexpr DISPID kOnPaint = 16;

// Standard DISPIDs the interface uses.
inline constexpr DISPID kDispidCaption = -518;
// Negative values are the stock property DISPIDs, so a host can recognise Caption, the colour,
// Font, Enabled and AboutBox without reading the type library; Color is served under the BackColor
// DISPID.
inline constexpr DISPID kDispidBackColor = -501;
inline constexpr DISPID kDispidFont = -512;
inline constexpr DISPID kDispidEnabled = -514;
inline constexpr DISPID kDispidAboutBox = -552;

// Dual interface: the order of the pure virtuals is the vtable layout early-bound clients call
// through and must follow sorvane.idl, so members are only ever appended, never reordered or
// removed.
struct ISorvanX : IDispatch {
  static constexpr IID kIid = {
      0xEF18EBB7, 0x4E87, 0x47D8, {0xA8, 0x75, 0xAB, 0x3B, 0xE2, 0x11, 0x0A, 0xCB}};
  // Defined in sorvane_members.cpp; late-bound calls resolve names and DISPIDs through this table,
  // not through the vtable order.
  static const MemberTable& Members();

  virtual HRESULT get_Visible(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_AutoScroll(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_AutoScroll(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_AutoSize(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_AutoSize(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_AxBorderStyle(LONG* Value) = 0;
  virtual HRESULT put_AxBorderStyle(LONG Value) = 0;
  virtual HRESULT get_Caption(BSTR* Value) = 0;
  virtual HRESULT put_Caption(BSTR Value) = 0;
  virtual HRESULT get_Color(ULONG* Value) = 0;
  virtual HRESULT put_Color(ULONG Value) = 0;
  virtual HRESULT get_Font(IDispatch** Value) = 0;
  virtual HRESULT put_Font(IDispatch* Value) = 0;
  // Font has three accessors under one DISPID; putref sits right after put and must stay there in
  // the vtable.
  virtual HRESULT putref_Font(IDispatch* Value) = 0;
  virtual HRESULT get_KeyPreview(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_KeyPreview(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_PixelsPerInch(LONG* Value) = 0;
  virtual HRESULT put_PixelsPerInch(LONG Value) = 0;
  virtual HRESULT get_PrintScale(LONG* Value) = 0;
  virtual HRESULT put_PrintScale(LONG Value) = 0;
  virtual HRESULT get_Scaled(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Scaled(VARIANT_BOOL Value) = 0;
  // Active has no put, so a script cannot set it.
  virtual HRESULT get_Active(VARIANT_BOOL* Value) = 0;
  virtual HRESULT get_DropTarget(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_DropTarget(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_HelpFile(BSTR* Value) = 0;
  virtual HRESULT put_HelpFile(BSTR Value) = 0;
  virtual HRESULT get_DoubleBuffered(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_DoubleBuffered(VARIANT_BOOL Value) = 0;
  // Read-only like Active: only a get exists.
  virtual HRESULT get_VisibleDockClientCount(LONG* Value) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_Cursor(SHORT* Value) = 0;
  virtual HRESULT put_Cursor(SHORT Value) = 0;
  virtual HRESULT AboutBox() = 0;
  // The one property beyond the standard form ones; its initial value is the form's initial
  // caption, kInitialCaption.
  virtual HRESULT get_PkgFileName(BSTR* Value) = 0;
  virtual HRESULT put_PkgFileName(BSTR Value) = 0;
};

// The standard font object's properties, as IFontDisp answers them by name and DISPID.
struct IFontDisp : IDispatch {
  // The standard font dispatch interface; Members() maps the font property names to their stock
  // DISPIDs so that a call such as a script's Font.Bold resolves.
  static constexpr IID kIid = {
      0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
  static const MemberTable& Members();

  virtual HRESULT get_Name(BSTR* Value) = 0;
  virtual HRESULT put_Name(BSTR Value) = 0;
  virtual HRESULT get_Size(double* Value) = 0;
  virtual HRESULT put_Size(double Value) = 0;
  virtual HRESULT get_Bold(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Bold(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_Italic(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Italic(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_Underline(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Underline(VARIANT_BOOL Value) = 0;
  virtual HRESULT get_Strikethrough(VARIANT_BOOL* Value) = 0;
  virtual HRESULT put_Strikethrough(VARIANT_BOOL Value) = 0;
  // Weight and Charset are 16-bit, unlike Size, which is a double.
  virtual HRESULT get_Weight(SHORT* Value) = 0;
  virtual HRESULT put_Weight(SHORT Value) = 0;
  virtual HRESULT get_Charset(SHORT* Value) = 0;
  virtual HRESULT put_Charset(SHORT Value) = 0;
};

}  // namespace sorvane
