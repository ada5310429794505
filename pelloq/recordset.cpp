// The recordset object's calls over the client library's query requests.
#include "pelloq/recordset.h"

#include "pelloq/gb_big5.h"
#include "pelloq/host_text.h"
#include "pelloq/query_id_text.h"
#include "pelloq/refusal_messages.h"

namespace pelloq {

// Remembers the host and link number so that CloseQueryId and the bulk reads later address the
// same server and login. The SQL is converted on a copy, leaving the caller's text alone, and
// DoSql writes the resulting QueryId into m_queryId.
int32_t Recordset::Execute(std::string_view hostIp, int32_t userId, std::string_view sql) {
  m_host = HostText(hostIp);
  m_linkNumber = userId;
  std::string text(sql);
  if (UsesBig5(m_languageCode)) Big5ToGb(text);
  return m_client.DoSql(m_host, m_linkNumber, text, m_queryId);
}

std::string Recordset::QueryIdText() const { return FormatQueryId(m_queryId); }

void Recordset::SetQueryIdText(std::string_view text) {
  if (const std::optional<QueryId> parsed = ParseQueryId(text)) m_queryId = *parsed;
}

void Recordset::CloseQueryId(std::string_view text) {
  if (const std::optional<QueryId> parsed = ParseQueryId(text))
    m_client.CloseQuery(m_host, m_linkNumber, *parsed);
}

int32_t Recordset::ReadBulkRecord(int32_t recordStart, int32_t recordNum,
                                  std::string_view fieldList, std::string_view queryIdText) {
  return ReadBulk(recordStart, recordNum, fieldList, queryIdText, kMaxFields, nullptr);
}

int32_t Recordset::ReadBulkRecordEx(int32_t recordStart, int32_t recordNum,
                                    std::string_view fieldList, std::string_view queryIdText,
                                    std::string_view begin, std::string_view end) {
  const ExRange range{std::string(begin), std::string(end)};
  return ReadBulk(recordStart, recordNum, fieldList, queryIdText, kMaxFieldsEx, &range);
}

int32_t Recordset::ReadBulk(int32_t recordStart, int32_t recordNum, std::string_view fieldList,
                            std::string_view queryIdText, size_t maxFields, const ExRange* range) {
  // Parsed before the old result is touched, so a bad QueryID text leaves the previous bulk result
  // readable. A bad field list is checked only after the move below, so it does not.
  const std::optional<QueryId> queryId = ParseQueryId(queryIdText);
  if (!queryId) return kReadFailed;
  const std::optional<std::vector<int32_t>> fields = ParseFieldList(fieldList, maxFields);
  // The new buffers replace the old result, which is gone even when they cannot be set up; its
  // data area may be reused.
  std::unique_ptr<BulkResult> previous = std::move(m_bulk);
  if (!fields) return kReadFailed;
  // The previous result is handed over so its data area can be reused. If creation fails, m_bulk
  // stays empty and ReadBulkRecordFieldValue returns empty strings.
  m_bulk = BulkResult::Create(recordNum, static_cast<int32_t>(fields->size()), std::move(previous));
  if (!m_bulk) return kReadFailed;

  // The fetch borrows the parsed field numbers and the new result's buffers, all of which live
  // until the client call returns.
  const BulkFetch fetch{*queryId,  *fields,        recordStart,
                        recordNum, m_bulk->Data(), m_bulk->Entries()};
  int32_t dataLength = 0;  // the server's figure; nothing here needs it
  // A range selects the Ex call with its begin and end texts; ReadBulkRecord passes none.
  const int32_t returned = range ? m_client.BulkGetRecordEx(m_host, m_linkNumber, fetch,
                                                            range->begin, range->end, dataLength)
                                 : m_client.BulkGetRecord(m_host, m_linkNumber, fetch, dataLength);
  // The returned figure, which may be a negative code, is recorded as it is and also handed back
  // to the page.
  m_bulk->SetReturnedRecords(returned);
  return returned;
}

std::string Recordset::ReadBulkRecordFieldValue(int32_t column, int32_t row) const {
  // No result exists before the first read, after CloseBulkRecord, or after a read that failed on
  // its field list or its buffers.
  if (!m_bulk) return {};
  std::string value = m_bulk->FieldValue(column, row);
  if (UsesBig5(m_languageCode)) GbToBig5(value);
  return value;
}

}  // namespace pelloq
