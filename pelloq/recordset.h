// The rules of the recordset object, without COM: running a query and paging through its records.
// Texts in and out are narrow bytes in the ANSI code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pelloq/bulk_result.h"
#include "pelloq/language.h"
#include "pelloq/tesslink_calls.h"

namespace pelloq {

class Recordset {
 public:
  // Field lists of ReadBulkRecord and ReadBulkRecordEx (the client library's own limit).
  static constexpr size_t kMaxFields = 100;
  static constexpr size_t kMaxFieldsEx = 256;

  explicit Recordset(TesslinkCalls& client) : m_client(client) {}

  // Runs `sql` (Big5 with language code 2, converted to GB2312 first) for login `userId`; keeps
  // the QueryId and returns the server's result word or a negative code.
  int32_t Execute(std::string_view hostIp, int32_t userId, std::string_view sql);
  int32_t RecordCount() const { return m_queryId.recordCount; }
  std::string QueryIdText() const;
  // Takes a QueryID text; a malformed one changes nothing.
  void SetQueryIdText(std::string_view text);
  // Closes the query named by the text on the server; a malformed text sends nothing.
  void CloseQueryId(std::string_view text);

  // Reads records recordStart onwards of the query named by `queryIdText`; returns the number of
  // records that came back, kReadFailed for bad arguments, or the client library's negative code.
  int32_t ReadBulkRecord(int32_t recordStart, int32_t recordNum, std::string_view fieldList,
                         std::string_view queryIdText);
  int32_t ReadBulkRecordEx(int32_t recordStart, int32_t recordNum, std::string_view fieldList,
                           std::string_view queryIdText, std::string_view begin,
                           std::string_view end);
  // One value of the current bulk result, in GB2312 (Big5 with language code 2); empty when
  // there is none.
  std::string ReadBulkRecordFieldValue(int32_t column, int32_t row) const;
  void CloseBulkRecord() { m_bulk.reset(); }
  void SetLanguage(int32_t languageCode) { m_languageCode = languageCode; }

  bool HasBulkResult() const { return m_bulk != nullptr; }

 private:
  struct ExRange {
    std::string begin;
    std::string end;
  };
  int32_t ReadBulk(int32_t recordStart, int32_t recordNum, std::string_view fieldList,
                   std::string_view queryIdText, size_t maxFields, const ExRange* range);

  TesslinkCalls& m_client;
  int32_t m_languageCode = kDefaultLanguage;
  std::string m_host;
  int32_t m_linkNumber = -1;
  QueryId m_queryId{-1, -1, -1};
  std::unique_ptr<BulkResult> m_bulk;
};

}  // namespace pelloq
