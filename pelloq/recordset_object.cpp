// Irecordset: each member narrows its arguments, calls the recordset rules and widens the result.
#include "pelloq/recordset_object.h"

#include "pelloq/automation_call.h"
#include "pelloq/refusal_messages.h"

namespace pelloq {

using platform::com::E_POINTER;
using platform::com::S_OK;

// Reads the cached count straight from the recordset; a null out pointer is refused before
// anything is read.
HRESULT RecordsetObject::get_RecordCount(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = m_recordset.RecordCount();
  return S_OK;
}

HRESULT RecordsetObject::get_QueryID(BSTR* pVal) {
  return GuardCall([&] { return ReturnText(m_recordset.QueryIdText(), pVal); });
}

HRESULT RecordsetObject::put_QueryID(BSTR newVal) {
  return GuardCall([&] {
    // Narrow turns the BSTR into the narrow text the recordset rules take; a QueryID text without
    // two commas is ignored and the call still reports S_OK.
    m_recordset.SetQueryIdText(Narrow(newVal));
    return S_OK;
  });
}

HRESULT RecordsetObject::CloseQueryID(BSTR QueryID) {
  return GuardCall([&] {
    m_recordset.CloseQueryId(Narrow(QueryID));
    return S_OK;
  });
}

HRESULT RecordsetObject::ReadBulkRecord(LONG RecordStart, LONG RecordNum, BSTR FieldStr,
                                        BSTR QueryID, LONG* pVal) {
  // After this pointer check the method reports S_OK whatever happens, so the page learns of every
  // failure through *pVal, and kReadFailed has its own entry in the message table.
  if (pVal == nullptr) return E_POINTER;
  // A fault anywhere in the read is the read's own failure, not the call's.
  try {
    *pVal = m_recordset.ReadBulkRecord(RecordStart, RecordNum, Narrow(FieldStr), Narrow(QueryID));
  } catch (...) {
    *pVal = kReadFailed;
  }
  return S_OK;
}

HRESULT RecordsetObject::ReadBulkRecordEx(LONG RecordStart, LONG RecordNum, BSTR FieldStr,
                                          BSTR QueryID, BSTR begin, BSTR end, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  try {
    *pVal = m_recordset.ReadBulkRecordEx(RecordStart, RecordNum, Narrow(FieldStr), Narrow(QueryID),
                                         Narrow(begin), Narrow(end));
  } catch (...) {
    *pVal = kReadFailed;
  }
  return S_OK;
}

HRESULT RecordsetObject::ReadBulkRecordFieldValue(LONG Column, LONG Row, BSTR* pVal) {
  return GuardCall(
      [&] { return ReturnText(m_recordset.ReadBulkRecordFieldValue(Column, Row), pVal); });
}

HRESULT RecordsetObject::CloseBulkRecord() {
  m_recordset.CloseBulkRecord();
  return S_OK;
}

HRESULT RecordsetObject::Execute(BSTR HostIP, LONG UserID, BSTR SQL, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  // pVal is checked outside GuardCall, so a null pointer gives E_POINTER; otherwise *pVal receives
  // DoSql's result word or negative code.
  return GuardCall([&] {
    *pVal = m_recordset.Execute(Narrow(HostIP), UserID, Narrow(SQL));
    return S_OK;
  });
}

HRESULT RecordsetObject::SetLanguage(LONG LangID) {
  // Any code is accepted; whether it means Big5 is decided by UsesBig5 at each conversion.
  m_recordset.SetLanguage(LangID);
  return S_OK;
}

}  // namespace pelloq
