// The eleven client-library calls the component makes, behind an interface so that the objects'
// rules can be driven by tests without a database server. TesslinkLibrary is the real one.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tesslink/tesslink.h"

namespace pelloq {

// One bulk fetch: the query, the fields wanted and where the records go.
struct BulkFetch {
  // Zero-initialized here; Recordset fills it from the parsed QueryID text.
  QueryId queryId{};
  // Borrowed, not owned: the numbers must outlive the call, and their count is what the library
  // receives as the field count.
  std::span<const int32_t> fieldNumbers;
  int32_t recordStart = 0;
  int32_t recordNum = 0;
  // Its size, cast to int32_t, is handed to the library as the capacity of the reply.
  std::span<char> data;           // also the reply capacity
  // For 20 records of 3 fields that is 60 entries; TesslinkLibrary asserts this room before each
  // bulk call.
  std::span<FieldEntry> entries;  // room for recordNum x fieldNumbers.size() entries
};

// Every call returns the library's int32_t result and fills any out parameter passed by reference;
// tests replace the whole set by deriving from this class.
class TesslinkCalls {
 public:
  // Virtual so that an implementation can be destroyed through a TesslinkCalls pointer.
  virtual ~TesslinkCalls() = default;

  virtual int32_t Login(const std::string& server, const std::string& userName,
                        const std::string& password, const std::string& userIp) = 0;
  virtual int32_t Logout(const std::string& server, int32_t linkId) = 0;
  virtual int32_t GetLibCount(const std::string& server) = 0;
  virtual int32_t GetLibInfo(const std::string& server, int32_t libNo, LibInfo& info) = 0;
  virtual int32_t GetUserInfoFromUserName(const std::string& server, const std::string& userName,
                                          UserInfo& info) = 0;
  virtual int32_t GetUserRightCount(const std::string& server, int32_t userId) = 0;
  virtual int32_t GetUserRightInfoFromSn(const std::string& server, int32_t userId,
                                         int32_t serialNo, UserRightInfo& info) = 0;
  // queryId is written by the call. Recordset passes its own m_queryId, so RecordCount and
  // QueryIdText reflect the last Execute.
  virtual int32_t DoSql(const std::string& server, int32_t linkId, const std::string& sql,
                        QueryId& queryId) = 0;
  virtual int32_t CloseQuery(const std::string& server, int32_t linkId, const QueryId& queryId) = 0;
  // The records land in fetch.data and fetch.entries; dataLength is an out figure.
  virtual int32_t BulkGetRecord(const std::string& server, int32_t linkId, const BulkFetch& fetch,
                                int32_t& dataLength) = 0;
  // The same as BulkGetRecord, plus the begin and end texts.
  virtual int32_t BulkGetRecordEx(const std::string& server, int32_t linkId, const BulkFetch& fetch,
                                  const std::string& begin, const std::string& end,
                                  int32_t& dataLength) = 0;
};

// The calls over libtesslink. Stateless, like the library itself.
class TesslinkLibrary final : public TesslinkCalls {
 public:
  // Each override turns strings into C strings and references into pointers for its one export.
  int32_t Login(const std::string& server, const std::string& userName, const std::string& password,
                const std::string& userIp) override;
  int32_t Logout(const std::string& server, int32_t linkId) override;
  int32_t GetLibCount(const std::string& server) override;
  int32_t GetLibInfo(const std::string& server, int32_t libNo, LibInfo& info) override;
  int32_t GetUserInfoFromUserName(const std::string& server, const std::string& userName,
                                  UserInfo& info) override;
  int32_t GetUserRightCount(const std::string& server, int32_t userId) override;
  int32_t GetUserRightInfoFromSn(const std::string& server, int32_t userId, int32_t serialNo,
                                 UserRightInfo& info) override;
  int32_t DoSql(const std::string& server, int32_t linkId, const std::string& sql,
                QueryId& queryId) override;
  int32_t CloseQuery(const std::string& server, int32_t linkId, const QueryId& queryId) override;
  int32_t BulkGetRecord(const std::string& server, int32_t linkId, const BulkFetch& fetch,
                        int32_t& dataLength) override;
  int32_t BulkGetRecordEx(const std::string& server, int32_t linkId, const BulkFetch& fetch,
                          const std::string& begin, const std::string& end,
                          int32_t& dataLength) override;
};

}  // namespace pelloq
