// The production calls: each forwards to its QRV_CLIENT_* export unchanged.
#include <cassert>

#include "pelloq/tesslink_calls.h"

namespace pelloq {

// The c_str pointers stay valid only while the borrowed strings do, which covers the call since
// nothing here keeps them.
int32_t TesslinkLibrary::Login(const std::string& server, const std::string& userName,
                               const std::string& password, const std::string& userIp) {
  return QRV_CLIENT_Login(server.c_str(), userName.c_str(), password.c_str(), userIp.c_str());
}

int32_t TesslinkLibrary::Logout(const std::string& server, int32_t linkId) {
  return QRV_CLIENT_Logout(server.c_str(), linkId);
}

int32_t TesslinkLibrary::GetLibCount(const std::string& server) {
  return QRV_CLIENT_GetLibCount(server.c_str());
}

// The record is filled through a pointer to the caller's LibInfo; the library's code is returned
// unchanged.
int32_t TesslinkLibrary::GetLibInfo(const std::string& server, int32_t libNo, LibInfo& info) {
  return QRV_CLIENT_GetLibInfo(server.c_str(), libNo, &info);
}

int32_t TesslinkLibrary::GetUserInfoFromUserName(const std::string& server,
                                                 const std::string& userName, UserInfo& info) {
  return QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(server.c_str(), userName.c_str(), &info);
}

int32_t TesslinkLibrary::GetUserRightCount(const std::string& server, int32_t userId) {
  return QRV_CLIENT_SYSTEM_GetUserRightCount(server.c_str(), userId);
}

int32_t TesslinkLibrary::GetUserRightInfoFromSn(const std::string& server, int32_t userId,
                                                int32_t serialNo, UserRightInfo& info) {
  // userId and serialNo pass through unchanged; info is written by the library through its
  // address.
  return QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(server.c_str(), userId, serialNo, &info);
}

int32_t TesslinkLibrary::DoSql(const std::string& server, int32_t linkId, const std::string& sql,
                               QueryId& queryId) {
  // The library writes the new QueryId through &queryId.
  return QRV_CLIENT_DoSQL(server.c_str(), linkId, sql.c_str(), &queryId);
}

int32_t TesslinkLibrary::CloseQuery(const std::string& server, int32_t linkId,
                                    const QueryId& queryId) {
  // A QueryId travels as its three words in the order handle, recordCount, tag, the same order
  // FormatQueryId writes.
  return QRV_CLIENT_CloseQuery(server.c_str(), linkId, queryId.handle, queryId.recordCount,
                               queryId.tag);
}

int32_t TesslinkLibrary::BulkGetRecord(const std::string& server, int32_t linkId,
                                       const BulkFetch& fetch, int32_t& dataLength) {
  // Checked by assert, so only when NDEBUG is unset: entries needs one slot per field per record,
  // e.g. 60 for 20 records of 3 fields.
  assert(fetch.entries.size() >= fetch.fieldNumbers.size() * size_t(fetch.recordNum));
  // Arguments follow the export's order: server, link, the three QueryId words, field count and
  // numbers, start and count, data buffer and capacity, entries, then the out length.
  return QRV_CLIENT_BulkGetRecord(
      server.c_str(), linkId, fetch.queryId.handle, fetch.queryId.recordCount, fetch.queryId.tag,
      static_cast<int32_t>(fetch.fieldNumbers.size()), fetch.fieldNumbers.data(), fetch.recordStart,
      fetch.recordNum, fetch.data.data(), static_cast<int32_t>(fetch.data.size()),
      fetch.entries.data(), &dataLength);
}

int32_t TesslinkLibrary::BulkGetRecordEx(const std::string& server, int32_t linkId,
                                         const BulkFetch& fetch, const std::string& begin,
                                         const std::string& end, int32_t& dataLength) {
  assert(fetch.entries.size() >= fetch.fieldNumbers.size() * size_t(fetch.recordNum));
  // Identical to BulkGetRecord except for the export, which takes begin and end after the length
  // pointer.
  return QRV_CLIENT_BulkGetRecordEx(
      server.c_str(), linkId, fetch.queryId.handle, fetch.queryId.recordCount, fetch.queryId.tag,
      static_cast<int32_t>(fetch.fieldNumbers.size()), fetch.fieldNumbers.data(), fetch.recordStart,
      fetch.recordNum, fetch.data.data(), static_cast<int32_t>(fetch.data.size()),
      fetch.entries.data(), &dataLength, begin.c_str(), end.c_str());
}

}  // namespace pelloq
