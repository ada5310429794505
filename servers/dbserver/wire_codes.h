// Request codes of the client protocol and the result codes this server answers with.
#pragma once

#include <cstdint>

namespace dbserver {

// Port of the protocol; the client always connects here.
inline constexpr uint16_t kProtocolPort = 6718;

enum class RequestCode : int32_t {
  kSetTimeOut = 10,
  kGetTimeOut = 11,
  kSetMaxLinkNum = 12,
  kGetMaxLinkNum = 13,
  kGetCurLinkNum = 14,
  kSetMaxConcurrentNum = 15,
  kGetMaxConcurrentNum = 16,
  kSetServerPause = 17,
  kSetServerResume = 18,
  kSetServerLogOn = 19,
  kSetServerLogOff = 20,
  kGetServerLogStatus = 21,
  kSetServerPassword = 22,
  kGetServerPassword = 23,
  kSetServerUsername = 24,
  kGetServerUsername = 25,
  kGetServerLogFileLineCount = 26,
  kGetServerLogFileLine = 27,
  kIsLinkIdValid = 28,
  kLogin = 29,
  kLogout = 30,
  kDoSql = 31,
  kReadRecordDetail = 32,
  kGetUserInfo = 33,
  kKickOutUser = 34,
  kGetUserCurLoginNum = 35,
  kGetUserCurConcurrentNum = 36,
  kCloseQuery = 37,
  kGetLibCount = 38,
  kGetLibInfo = 39,
  kGetLibFields = 40,
  kAppendDatabase = 41,
  kPackDatabase = 42,
  kCreateDatabase = 43,
  kAddNewRecord = 44,
  kReIndexDatabase = 45,
  kDeleteRecord = 46,
  kGetTableHead = 48,
  kGetTableFieldInfo = 49,
  kGetTableFieldCount = 50,
  kGetTableFieldColHandle = 51,
  kGetTableSize = 52,
  kGetTablePath = 53,
  kDropTable = 54,
  kOpimizeIndex = 55,
  kSetFieldData = 56,
  kCreateView = 57,
  kOpenTable = 58,
  kCloseTable = 59,
  kImportTable = 60,
  kAppendStart = 61,
  kAppendEnd = 62,
  kIndexOnCol = 63,
  kBulkGetRecord = 64,
  kIsUserOnLine = 65,
  kBulkGetRecordEx = 66,
  kGetViewCount = 67,
  kGetViewName = 68,
  kGetViewSql = 69,
  kDeleteView = 70,
  kGetTableHandle = 71,
  kIsViewNameExist = 72,
  kBulkGetUserInfo = 73,
  kGetUserRightType = 74,
  kReIndexDatabaseAtRecId = 75,
  kEnableTableActive = 76,
  kEnableTableDeActive = 77,
  kSystemUserAdd = 1000,
  kSystemUserEdit = 1001,
  kSystemUserDelete = 1002,
  kSystemGetUserInfoFromUserName = 1003,
  kSystemGetUserInfoFromUserId = 1004,
  kSystemSetUserStop = 1005,
  kSystemSetUserResume = 1006,
  kSystemGetUserCount = 1007,
  kSystemUserInfoFromSn = 1008,
  kSystemIsUserIdUnique = 1009,
  kSystemIsUserNameUnique = 1010,
  kSystemSetUserRight = 1011,
  kSystemGetUserRightCount = 1012,
  kSystemGetUserRightInfoFromSn = 1013,
  kSystemGetUserCountFromDbs = 1014,
  kSystemGetUserInfoFromDbs = 1015,
  kSystemDeleteAllUserRights = 1016,
  kSystemGetRecCountFromDbs = 1017,
};

// Result words. -5000..-5018 are the codes the client side knows by message; the ones after them
// are this server's own and show the client's generic "server not available" message.
enum ResultCode : int32_t {
  kOk = 0,
  kLinkExpired = -5000,  // the login was idle too long
  kBadQueryId = -5001,   // no such query for this login
  kUserStopped = -5002,
  kUserExpired = -5003,  // today is outside StartDate..EndDate
  kNoSuchUser = -5004,
  kWrongPassword = -5005,
  kBadLinkId = -5006,            // no such login
  kUserLoginsFull = -5007,       // the account's LinkNum logins are open
  kUserConcurrencyFull = -5008,  // the account's ConCurrentNum queries are open
  kSystemLoginsFull = -5009,
  kSystemConcurrencyFull = -5010,
  kAddressRefused = -5011,  // the user's address is outside the account's UserIp list
  kSqlError = -5012,
  kFetchError = -5013,  // a bulk fetch that cannot be answered (bad field, bad range)
  kNoQueryRight = -5014,
  kNoAddRight = -5015,
  kNoDeleteRight = -5016,
  kNoModifyRight = -5017,
  kNoCreateRight = -5018,
  kNotFound = -5019,      // no such library, table, view, field, right or log file
  kServerPaused = -5020,  // paused by an administrator, or the table is deactivated
  kBadArgument = -5021,   // a name or value the server does not accept, or a duplicate
  // The client's "登录失败": too many failed logins lately from the address or for the user.
  kLoginFailed = -6001,
};

}  // namespace dbserver
