// Exports for logins and server administration.
#include <cstdint>
#include <cstring>

#include "tesslink/export_support.h"
#include "tesslink/tesslink.h"

using namespace tesslink;

namespace {

// Byte widths passed to AddText for the login request's three text fields, in the order name,
// password, address.
constexpr size_t kUserNameField = 16;
constexpr size_t kPasswordField = 8;
constexpr size_t kUserIpField = 16;
// Width of the file-name text in both log-file requests.
constexpr size_t kFileNameField = 256;
// The server's own account: name field then password field; a request fills the one it means
// and puts a single space into the other.
constexpr size_t kAccountField = 20;
// The placeholder written into whichever account field a request does not mean.
constexpr const char* kUnusedAccountField = " ";
// What QRV_CLIENT_GetServerLogFileLine returns on success, whatever the length of the line it
// copied.
constexpr int32_t kLogLineResult = 1024;
// GetAccountField copies exactly this many bytes into the caller's text and returns this value, so
// that buffer must hold 128 bytes.
constexpr int32_t kAccountTextSize = 128;

// Requests without a body, or with one i32 value, and a status result.
int32_t StatusOf(const char* serverAddress, const RequestSpec& spec, int32_t link) {
  // The link goes to the RequestBuilder constructor, not into the body; anything thrown becomes
  // kGenericFailure.
  return Guarded(kGenericFailure,
                 [&] { return StatusResult(Send(serverAddress, RequestBuilder(spec, link))); });
}

// The link is 0 here and value travels as one i32 in the body, unlike StatusOf.
int32_t StatusOfValue(const char* serverAddress, const RequestSpec& spec, int32_t value) {
  return Guarded(kGenericFailure, [&] {
    return StatusResult(Send(serverAddress, RequestBuilder(spec, 0).AddI32(value)));
  });
}

// A failed exchange is left to FlagResult; 0 is returned only when something was thrown.
uint8_t FlagOf(const char* serverAddress, const RequestSpec& spec) {
  return Guarded<uint8_t>(0,
                          [&] { return FlagResult(Send(serverAddress, RequestBuilder(spec, 0))); });
}

// Anything thrown yields 0, which a caller cannot tell apart from a count of zero.
int32_t CountOf(const char* serverAddress, const RequestSpec& spec) {
  return Guarded(0, [&] { return CountResult(Send(serverAddress, RequestBuilder(spec, 0))); });
}

// Widens the one-byte flag for exports declared to return int32_t.
int32_t FlagOfValue(const char* serverAddress, const RequestSpec& spec, int32_t value) {
  return Guarded(0, [&] {
    return int32_t{FlagResult(Send(serverAddress, RequestBuilder(spec, 0).AddI32(value)))};
  });
}

// The body is two 20-byte fields, name then password, 40 bytes in all.
int32_t SetAccountField(const char* serverAddress, const RequestSpec& spec, const char* name,
                        const char* password) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(spec, 0);
    request.AddText(name, kAccountField).AddText(password, kAccountField);
    return StatusResult(Send(serverAddress, request));
  });
}

// Unlike SetAccountField, the result of the exchange is not returned.
int32_t GetAccountField(const char* serverAddress, const RequestSpec& spec, const char* name,
                        const char* password, char* text) {
  // The value Guarded gives back is discarded, so a failed exchange or a thrown exception still
  // ends in the return of kAccountTextSize.
  Guarded(0, [&] {
    RequestBuilder request(spec, 0);
    request.AddText(name, kAccountField).AddText(password, kAccountField);
    const Reply reply = Send(serverAddress, request);
    // Copies from body offset 0; on failure text keeps whatever it held before the call.
    if (reply.IsOk() && text != nullptr) reply.CopyTo(0, text, kAccountTextSize);
    return 0;
  });
  // The same value on every path: a caller learns of success only from the contents of text.
  return kAccountTextSize;
}

}  // namespace

extern "C" {

// Login runs with link 0; the reply's status is the whole result.
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_Login(const char* serverAddress, const char* userName,
                                               const char* password, const char* userIp) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kLogin, 0);
    request.AddText(userName, kUserNameField)
        .AddText(password, kPasswordField)
        .AddText(userIp, kUserIpField);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_Logout(const char* serverAddress, int32_t linkId) {
  return StatusOf(serverAddress, request::kLogout, linkId);
}

// The link id is sent through the constructor; 0 means not valid or nothing usable arrived, as
// FlagResult decides.
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_IsLinkIdValid(const char* serverAddress, int32_t linkId) {
  return Guarded(0, [&] {
    return int32_t{
        FlagResult(Send(serverAddress, RequestBuilder(request::kIsLinkIdValid, linkId)))};
  });
}

// Returns the reply's own result rather than a StatusResult, so exchange failures such as -12
// (connection not made) reach the caller as their codes.
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_KickOutUser(const char* serverAddress, int32_t linkId) {
  return Guarded(kGenericFailure, [&] {
    return Send(serverAddress, RequestBuilder(request::kKickOutUser, linkId)).Result();
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserInfo(const char* serverAddress, int32_t linkId,
                                                     LinkUserInfo* info) {
  // Cleared before the exchange so info is all zero even when the send fails or something is
  // thrown.
  if (info != nullptr) std::memset(info, 0, sizeof *info);
  return Guarded(kGenericFailure, [&] {
    const Reply reply = Send(serverAddress, RequestBuilder(request::kGetUserInfo, linkId));
    // The record starts at body offset 4; the first four body bytes are not copied into info.
    if (reply.HasBody() && info != nullptr) reply.CopyTo(4, info, sizeof *info);
    return StatusOrCodeResult(reply);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_IsUserOnLine(const char* serverAddress, int32_t userId) {
  return StatusOfValue(serverAddress, request::kIsUserOnLine, userId);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserCurLoginNum(const char* serverAddress,
                                                            int32_t userId) {
  return StatusOfValue(serverAddress, request::kGetUserCurLoginNum, userId);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserCurConcurrentNum(const char* serverAddress,
                                                                 int32_t userId) {
  return StatusOfValue(serverAddress, request::kGetUserCurConcurrentNum, userId);
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetTimeOut(const char* serverAddress, int32_t linkId,
                                                          int32_t value1, int32_t value2) {
  return Guarded<uint8_t>(0, [&] {
    RequestBuilder request(request::kSetTimeOut, linkId);
    request.AddI32(value1).AddI32(value2);
    return FlagResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTimeOut(const char* serverAddress, int32_t* value1,
                                                    int32_t* value2) {
  // Both outputs are zeroed first, so they read 0 on any failure.
  if (value1 != nullptr) *value1 = 0;
  if (value2 != nullptr) *value2 = 0;
  return Guarded(kGenericFailure, [&] {
    const Reply reply = Send(serverAddress, RequestBuilder(request::kGetTimeOut, 0));
    if (reply.HasBody()) {
      // The two values are the words at body offsets 4 and 8.
      if (value1 != nullptr) *value1 = reply.WordAt(4);
      if (value2 != nullptr) *value2 = reply.WordAt(8);
    }
    return StatusOrCodeResult(reply);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetMaxLinkNum(const char* serverAddress, int32_t number) {
  // The flag from FlagResult is widened to int32_t; 0 also stands for an exception.
  return FlagOfValue(serverAddress, request::kSetMaxLinkNum, number);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetMaxLinkNum(const char* serverAddress) {
  return CountOf(serverAddress, request::kGetMaxLinkNum);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetCurLinkNum(const char* serverAddress) {
  return CountOf(serverAddress, request::kGetCurLinkNum);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetMaxConcurrentNum(const char* serverAddress,
                                                             int32_t number) {
  return FlagOfValue(serverAddress, request::kSetMaxConcurrentNum, number);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetMaxConcurrentNum(const char* serverAddress) {
  return CountOf(serverAddress, request::kGetMaxConcurrentNum);
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerPause(const char* serverAddress) {
  return FlagOf(serverAddress, request::kSetServerPause);
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerResume(const char* serverAddress) {
  return FlagOf(serverAddress, request::kSetServerResume);
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerLogOn(const char* serverAddress) {
  return FlagOf(serverAddress, request::kSetServerLogOn);
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerLogOff(const char* serverAddress) {
  return FlagOf(serverAddress, request::kSetServerLogOff);
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_GetServerLogStatus(const char* serverAddress) {
  return FlagOf(serverAddress, request::kGetServerLogStatus);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerLogFileLineCount(const char* serverAddress,
                                                                   const char* fileName) {
  // The line count comes back as the reply's status through StatusResult.
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetServerLogFileLineCount, 0);
    request.AddText(fileName, kFileNameField);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerLogFileLine(const char* serverAddress,
                                                              const char* fileName, int32_t lineNo,
                                                              char* text) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetServerLogFileLine, 0);
    // The body is the 256-byte file name followed by the line number as an i32.
    request.AddText(fileName, kFileNameField).AddI32(lineNo);
    const Reply reply = Send(serverAddress, request);
    // Without a body, text is left untouched and the caller gets kGenericFailure.
    if (!reply.HasBody()) return kGenericFailure;
    // text must hold the body size plus one for the terminating zero; the request's own capacity
    // bounds the body.
    CopyBodyWithTerminator(reply, text);
    // A fixed 1024, not the length of the copied line; callers find the line's end by its zero
    // byte.
    return kLogLineResult;
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetServerUsername(const char* serverAddress,
                                                           const char* name) {
  // The name fills the first account field and a single space the password field.
  return SetAccountField(serverAddress, request::kSetServerUsername, name, kUnusedAccountField);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerUsername(const char* serverAddress, char* text) {
  // Asks with an empty name and a space for the password; QRV_CLIENT_GetServerPassword swaps these
  // two.
  return GetAccountField(serverAddress, request::kGetServerUsername, "", kUnusedAccountField, text);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetServerPassword(const char* serverAddress,
                                                           const char* password) {
  return SetAccountField(serverAddress, request::kSetServerPassword, kUnusedAccountField, password);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerPassword(const char* serverAddress, char* text) {
  return GetAccountField(serverAddress, request::kGetServerPassword, kUnusedAccountField, "", text);
}

QRV_API unsigned char TESSLINK_CALL Is_QRV_SERVER_Running(const char* serverAddress) {
  // Only checks that a TCP connection opens within kDefaultTimeout; no request is sent and the
  // socket is closed at once.
  return Guarded<uint8_t>(0, [&] { return CanConnect(serverAddress, kDefaultTimeout) ? 1 : 0; });
}

}  // extern "C"
