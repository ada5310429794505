// The recordset automation object: Irecordset over the recordset rules.
#pragma once

#include "pelloq/pelloq_interfaces.h"
#include "pelloq/recordset.h"
#include "platform/com/com_object.h"

namespace pelloq {

// Passes itself as the first argument of ComClass, the curiously recurring pattern, and implements
// every Irecordset member over m_recordset.
class RecordsetObject final : public platform::com::ComClass<RecordsetObject, Irecordset> {
 public:
  // outer goes to ComClass for aggregation. client is held by reference inside the Recordset, so
  // it must outlive this object.
  RecordsetObject(IUnknown* outer, TesslinkCalls& client) : ComClass(outer), m_recordset(client) {}

  HRESULT get_RecordCount(LONG* pVal) override;
  HRESULT get_QueryID(BSTR* pVal) override;
  HRESULT put_QueryID(BSTR newVal) override;
  HRESULT CloseQueryID(BSTR QueryID) override;
  HRESULT ReadBulkRecord(LONG RecordStart, LONG RecordNum, BSTR FieldStr, BSTR QueryID,
                         LONG* pVal) override;
  HRESULT ReadBulkRecordEx(LONG RecordStart, LONG RecordNum, BSTR FieldStr, BSTR QueryID,
                           BSTR begin, BSTR end, LONG* pVal) override;
  HRESULT ReadBulkRecordFieldValue(LONG Column, LONG Row, BSTR* pVal) override;
  HRESULT CloseBulkRecord() override;
  HRESULT Execute(BSTR HostIP, LONG UserID, BSTR SQL, LONG* pVal) override;
  HRESULT SetLanguage(LONG LangID) override;

 private:
  // The only state: query, host, link, language and bulk buffers all live here.
  Recordset m_recordset;
};

}  // namespace pelloq
