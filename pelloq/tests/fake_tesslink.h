// A client library that answers from fields the test sets and records what it was asked.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pelloq/tesslink_calls.h"

namespace pelloq::testing {

// Every override first appends its host to servers, then notes its arguments in its own list where
// there is one, and answers from the public fields. Tests set the answers before driving the
// connection and read the lists afterwards.
class FakeTesslink final : public TesslinkCalls {
 public:
  // One record of a canned bulk reply: the value of each requested field, in request order.
  using Record = std::vector<std::string>;

  struct LoginCall {
    std::string server, userName, password, userIp;
  };
  // Holds what one bulk request asked for. Capacity and entryRoom are the sizes of the fetch's
  // data and entry buffers. Begin and end are empty and ex is false for the plain BulkGetRecord.
  struct BulkCall {
    std::string server;
    int32_t linkId;
    QueryId queryId;
    std::vector<int32_t> fieldNumbers;
    int32_t recordStart, recordNum;
    size_t capacity, entryRoom;
    std::string begin, end;
    bool ex;
  };

  // Answers.
  int32_t loginResult = 7;
  int32_t libCount = 3;
  int32_t libInfoResult = 0;
  LibInfo libInfo{};
  std::map<std::string, UserInfo> users;               // by name; others get -1
  std::map<int32_t, std::vector<std::string>> rights;  // by user id
  int32_t doSqlResult = 0;
  QueryId doSqlQueryId{11, 2, 33};
  std::vector<Record> bulkRecords;  // returned from recordStart on, at most recordNum
  int32_t bulkFailure = 0;          // a negative code to return instead
  // When set, every entry claims this length, whatever its value's: a lying server.
  std::optional<int32_t> bulkClaimedLength;

  // Calls seen.
  std::vector<LoginCall> logins;
  std::vector<std::pair<std::string, int32_t>> logouts;
  std::vector<std::string> servers;  // of every call, in order
  std::vector<std::string> sqls;
  std::vector<QueryId> closedQueries;
  std::vector<BulkCall> bulkCalls;
  int rightInfoRequests = 0;

  int32_t Login(const std::string& server, const std::string& userName, const std::string& password,
                const std::string& userIp) override {
    servers.push_back(server);
    logins.push_back({server, userName, password, userIp});
    return loginResult;
  }
  int32_t Logout(const std::string& server, int32_t linkId) override {
    servers.push_back(server);
    logouts.emplace_back(server, linkId);
    return 0;
  }
  int32_t GetLibCount(const std::string& server) override {
    servers.push_back(server);
    return libCount;
  }
  int32_t GetLibInfo(const std::string& server, int32_t, LibInfo& info) override {
    servers.push_back(server);
    info = libInfo;
    return libInfoResult;
  }
  int32_t GetUserInfoFromUserName(const std::string& server, const std::string& userName,
                                  UserInfo& info) override {
    servers.push_back(server);
    const auto found = users.find(userName);
    if (found == users.end()) return -1;  // the record is left as it was
    info = found->second;
    return 0;
  }
  int32_t GetUserRightCount(const std::string& server, int32_t userId) override {
    servers.push_back(server);
    const auto found = rights.find(userId);
    // Users without a rights list get a count of 0, so the connection has no serial to ask for.
    return found == rights.end() ? 0 : static_cast<int32_t>(found->second.size());
  }
  int32_t GetUserRightInfoFromSn(const std::string& server, int32_t userId, int32_t serialNo,
                                 UserRightInfo& info) override {
    servers.push_back(server);
    ++rightInfoRequests;
    info = UserRightInfo{};
    // at() throws for a user without a list or a serial past the count, so asking beyond the count
    // ends the test.
    const std::string& name = rights.at(userId).at(size_t(serialNo));
    std::memcpy(info.name, name.data(), std::min(name.size(), sizeof info.name));
    return 0;
  }
  int32_t DoSql(const std::string& server, int32_t, const std::string& sql,
                QueryId& queryId) override {
    servers.push_back(server);
    sqls.push_back(sql);
    // A refused query hands back a value-initialized id rather than the canned one.
    queryId = doSqlResult < 0 ? QueryId{} : doSqlQueryId;
    return doSqlResult;
  }
  int32_t CloseQuery(const std::string& server, int32_t, const QueryId& queryId) override {
    servers.push_back(server);
    closedQueries.push_back(queryId);
    return 0;
  }
  int32_t BulkGetRecord(const std::string& server, int32_t linkId, const BulkFetch& fetch,
                        int32_t& dataLength) override {
    // Null begin and end make the recorded ex false and leave both texts empty.
    return Bulk(server, linkId, fetch, nullptr, nullptr, dataLength);
  }
  int32_t BulkGetRecordEx(const std::string& server, int32_t linkId, const BulkFetch& fetch,
                          const std::string& begin, const std::string& end,
                          int32_t& dataLength) override {
    return Bulk(server, linkId, fetch, &begin, &end, dataLength);
  }

 private:
  // Lays the canned records out as the server does: values back to back, one entry each.
  int32_t Bulk(const std::string& server, int32_t linkId, const BulkFetch& fetch,
               const std::string* begin, const std::string* end, int32_t& dataLength) {
    servers.push_back(server);
    bulkCalls.push_back({server,
                         linkId,
                         fetch.queryId,
                         {fetch.fieldNumbers.begin(), fetch.fieldNumbers.end()},
                         fetch.recordStart,
                         fetch.recordNum,
                         fetch.data.size(),
                         fetch.entries.size(),
                         begin ? *begin : "",
                         end ? *end : "",
                         begin != nullptr});
    // The failure is returned after the request is recorded, so bulkCalls still shows it.
    if (bulkFailure < 0) return bulkFailure;
    const size_t fieldCount = fetch.fieldNumbers.size();
    size_t offset = 0;
    int32_t returned = 0;
    // Records are taken from recordStart while canned records remain and fewer than recordNum have
    // been returned. With 8 records, start 7 and count 5, one record comes back; a start past the
    // end gives 0 records and a dataLength of 0.
    for (size_t r = size_t(fetch.recordStart); r < bulkRecords.size() && returned < fetch.recordNum;
         ++r, ++returned) {
      for (size_t f = 0; f < fieldCount; ++f) {
        // A record with fewer values than requested fields gets empty values, whose entries have
        // length 0 at the current offset.
        const std::string& value = f < bulkRecords[r].size() ? bulkRecords[r][f] : std::string();
        std::memcpy(fetch.data.data() + offset, value.data(), value.size());
        // Entries are laid out record by record: with two fields, the second field of the second
        // record lands at index 1*2+1 = 3. A claimed length replaces only the entry's length,
        // while the offset still moves by the real size, so a lying entry runs into the next
        // values.
        fetch.entries[size_t(returned) * fieldCount + f] = {
            static_cast<int32_t>(offset),
            bulkClaimedLength.value_or(static_cast<int32_t>(value.size()))};
        offset += value.size();
      }
    }
    // dataLength counts the value bytes written back to back, with no separators between them.
    dataLength = static_cast<int32_t>(offset);
    return returned;
  }
};

}  // namespace pelloq::testing
