// Exports for users and rights: the QRV_CLIENT_SYSTEM_* family, the right type of a login and
// the list of current logins.
#include <cstdint>
#include <cstring>

#include "tesslink/export_support.h"
#include "tesslink/reply_decoders.h"
#include "tesslink/tesslink.h"

using namespace tesslink;

namespace {

// Width given to AddText for every name sent, whether a user name or a database name.
constexpr size_t kNameField = 256;
constexpr size_t kRecordOffset = 4;        // output records follow the result word
constexpr int32_t kRightTypeSlack = 1024;  // reply capacity beyond the caller's text capacity
// Counts above this, or below zero, make QRV_CLIENT_BulkGetUserInfo return 0 without sending
// anything. This bound also keeps the reply capacity computed from the count small: at most 1501 *
// sizeof(LinkUserInfo) + 1024 bytes.
constexpr int32_t kMaxBulkUsers = 1501;
constexpr int32_t kBulkUsersSlack = 1024;

// Every export whose answer is only a status ends here: the request is sent, and the reply is
// reduced to its result by StatusResult.
int32_t SystemStatus(const char* serverAddress, const RequestBuilder& request) {
  return StatusResult(Send(serverAddress, request));
}

// The name is the whole payload, so the server reads it from a single kNameField-wide text field.
// The builder gets 0 where QRV_CLIENT_GetUserRightType passes its link id.
int32_t SystemStatusOfName(const char* serverAddress, const RequestSpec& spec, const char* name) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(spec, 0);
    request.AddText(name, kNameField);
    return SystemStatus(serverAddress, request);
  });
}

// The payload is a single i32, such as a user id.
int32_t SystemStatusOfValue(const char* serverAddress, const RequestSpec& spec, int32_t value) {
  return Guarded(kGenericFailure, [&] {
    return SystemStatus(serverAddress, RequestBuilder(spec, 0).AddI32(value));
  });
}

// The record's bytes are sent exactly as the caller's struct lays them out. Callers pass the
// address of their by-value parameter, which lives until this synchronous call returns.
int32_t SystemStatusOfRecord(const char* serverAddress, const RequestSpec& spec, const void* record,
                             size_t size) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(spec, 0, size);
    request.AddBytes(record, size);
    return SystemStatus(serverAddress, request);
  });
}

// Exchanges request and, when a body arrived, fills record (size bytes) from the body's fifth
// byte on.
int32_t SystemRecordQuery(const char* serverAddress, const RequestBuilder& request, void* record,
                          size_t size) {
  // The record is filled only when a body arrived; otherwise it keeps what it held. For that
  // reason the serial-number queries zero their output first.
  const Reply reply = Send(serverAddress, request);
  if (reply.HasBody() && record != nullptr) reply.CopyTo(kRecordOffset, record, size);
  return StatusResult(reply);
}

}  // namespace

extern "C" {

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserRightType(const char* serverAddress, int32_t linkId,
                                                          char* text, int32_t capacity) {
  // Link ids of 0 or less and negative capacities fail before any traffic; a capacity of 0 is
  // accepted.
  if (linkId <= 0 || capacity < 0) return kGenericFailure;
  return Guarded(kGenericFailure, [&] {
    // The cast comes after the negative check, so it cannot wrap. Example: capacity 100 allows a
    // reply of 1124 bytes.
    const size_t replyCapacity = static_cast<size_t>(capacity) + kRightTypeSlack;
    const Reply reply =
        Send(serverAddress, RequestBuilder(request::kGetUserRightType, linkId), replyCapacity);
    // The decoder gets the caller's capacity, not replyCapacity, so the text written is bounded by
    // the caller's buffer.
    return DeliverRightTypeText(reply, text, capacity);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_BulkGetUserInfo(const char* serverAddress, int32_t count,
                                                         LinkUserInfo* records) {
  // Rejected counts return 0, the same value Guarded receives here, instead of kGenericFailure. A
  // count of 0 still sends a request.
  if (count < 0 || count > kMaxBulkUsers) return 0;
  return Guarded(0, [&] {
    // Example: count 2 gives 2 * sizeof(LinkUserInfo) + 1024 bytes of reply capacity.
    const size_t capacity =
        static_cast<size_t>(count) * sizeof(LinkUserInfo) + static_cast<size_t>(kBulkUsersSlack);
    const Reply reply =
        Send(serverAddress, RequestBuilder(request::kBulkGetUserInfo, 0).AddI32(count), capacity);
    return DeliverLinkUsers(reply, count, records);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserAdd(const char* serverAddress, UserInfo user) {
  return SystemStatusOfRecord(serverAddress, request::kUserAdd, &user, sizeof user);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserEdit(const char* serverAddress,
                                                         UserEditRecord record) {
  return SystemStatusOfRecord(serverAddress, request::kUserEdit, &record, sizeof record);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserDelete(const char* serverAddress,
                                                           const char* userName) {
  return SystemStatusOfName(serverAddress, request::kUserDelete, userName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(const char* serverAddress,
                                                                        const char* userName,
                                                                        UserInfo* info) {
  // The user name is the only payload, and the answer is a UserInfo record copied from the body's
  // fifth byte on.
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetUserInfoFromUserName, 0);
    request.AddText(userName, kNameField);
    return SystemRecordQuery(serverAddress, request, info, sizeof(UserInfo));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserInfoFromUserId(const char* serverAddress,
                                                                      int32_t userId,
                                                                      UserInfo* info) {
  return Guarded(kGenericFailure, [&] {
    return SystemRecordQuery(serverAddress,
                             RequestBuilder(request::kGetUserInfoFromUserId, 0).AddI32(userId),
                             info, sizeof(UserInfo));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_SetUserStop(const char* serverAddress,
                                                            const char* userName) {
  return SystemStatusOfName(serverAddress, request::kSetUserStop, userName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_SetUserResume(const char* serverAddress,
                                                              const char* userName) {
  return SystemStatusOfName(serverAddress, request::kSetUserResume, userName);
}

// There is no payload; the count is whatever StatusResult reads from the reply.
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserCount(const char* serverAddress) {
  return Guarded(kGenericFailure, [&] {
    return SystemStatus(serverAddress, RequestBuilder(request::kGetUserCount, 0));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserInfoFromSn(const char* serverAddress,
                                                               int32_t serialNo, UserInfo* info) {
  // The record is zeroed outside Guarded and before sending. A reply without a body, or a failure,
  // then leaves a zeroed record instead of the caller's old contents.
  if (info != nullptr) std::memset(info, 0, sizeof *info);
  return Guarded(kGenericFailure, [&] {
    return SystemRecordQuery(serverAddress,
                             RequestBuilder(request::kUserInfoFromSn, 0).AddI32(serialNo), info,
                             sizeof(UserInfo));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_IsUserIdUnique(const char* serverAddress,
                                                               int32_t userId) {
  return SystemStatusOfValue(serverAddress, request::kIsUserIdUnique, userId);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_IsUserNameUnique(const char* serverAddress,
                                                                 const char* userName) {
  return SystemStatusOfName(serverAddress, request::kIsUserNameUnique, userName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_SetUserRight(const char* serverAddress,
                                                             UserRightRecord record) {
  return SystemStatusOfRecord(serverAddress, request::kSetUserRight, &record, sizeof record);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserRightCount(const char* serverAddress,
                                                                  int32_t userId) {
  return SystemStatusOfValue(serverAddress, request::kGetUserRightCount, userId);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(const char* serverAddress,
                                                                       int32_t userId,
                                                                       int32_t serialNo,
                                                                       UserRightInfo* info) {
  // The record is zeroed before anything else, for the same reason as in
  // QRV_CLIENT_SYSTEM_UserInfoFromSn.
  if (info != nullptr) std::memset(info, 0, sizeof *info);
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetUserRightInfoFromSn, 0);
    // The wire order is userId first, then serialNo.
    request.AddI32(userId).AddI32(serialNo);
    return SystemRecordQuery(serverAddress, request, info, sizeof(UserRightInfo));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserCountFromDbs(const char* serverAddress,
                                                                    const char* dbName) {
  return SystemStatusOfName(serverAddress, request::kGetUserCountFromDbs, dbName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserInfoFromDbs(const char* serverAddress,
                                                                   const char* dbName,
                                                                   int32_t serialNo, void* record) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetUserInfoFromDbs, 0);
    // Here the serial number comes before the name field, unlike the other name requests, where
    // the name is the only payload.
    request.AddI32(serialNo).AddText(dbName, kNameField);
    // record is untyped, but sizeof(DbsUserRecord) bytes are written into it when a body arrives,
    // so the caller's buffer must be at least that large. Unlike the other serial-number queries,
    // it is not zeroed first.
    return SystemRecordQuery(serverAddress, request, record, sizeof(DbsUserRecord));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_DeleteAllUserRights(const char* serverAddress,
                                                                    int32_t userId) {
  return SystemStatusOfValue(serverAddress, request::kDeleteAllUserRights, userId);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetRecCountFromDbs(const char* serverAddress,
                                                                   const char* dbName) {
  return SystemStatusOfName(serverAddress, request::kGetRecCountFromDbs, dbName);
}

}  // extern "C"
