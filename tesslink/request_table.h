// What each request is on the wire: its code, the largest reply body it accepts and how long the
// client waits for that reply. The bodies are laid out by the exports of each family.
#pragma once

#include <chrono>
#include <cstdint>

namespace tesslink {

// A reply that does not arrive in full within its time-out counts as no usable reply (-15), as the
// public header documents.
inline constexpr std::chrono::seconds kSystemTimeout{30};   // the QRV_CLIENT_SYSTEM_* family
inline constexpr std::chrono::seconds kBulkTimeout{120};    // the bulk record fetches
inline constexpr std::chrono::seconds kDefaultTimeout{60};  // every other request

// One entry per request: RequestBuilder writes code into the header's first word and keeps the
// whole spec for Spec(); capacity bounds the reply body accepted and timeout bounds the wait.
struct RequestSpec {
  int32_t code;
  // For these entries the exports pass their own limit to Send, as ReadRecordDetail and the bulk
  // fetches do with the caller's capacity.
  int32_t capacity;  // largest reply body; 0 where the caller supplies it
  std::chrono::seconds timeout;
};

namespace request {

// Logins and server administration.
inline constexpr RequestSpec kSetTimeOut{10, 30, kDefaultTimeout};
// 30 serves requests whose reply carries just a result word or a flag.
inline constexpr RequestSpec kGetTimeOut{11, 30, kDefaultTimeout};
inline constexpr RequestSpec kSetMaxLinkNum{12, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetMaxLinkNum{13, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetCurLinkNum{14, 30, kDefaultTimeout};
inline constexpr RequestSpec kSetMaxConcurrentNum{15, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetMaxConcurrentNum{16, 30, kDefaultTimeout};
inline constexpr RequestSpec kSetServerPause{17, 30, kDefaultTimeout};
inline constexpr RequestSpec kSetServerResume{18, 30, kDefaultTimeout};
inline constexpr RequestSpec kSetServerLogOn{19, 30, kDefaultTimeout};
inline constexpr RequestSpec kSetServerLogOff{20, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetServerLogStatus{21, 30, kDefaultTimeout};
// 128 matches the 128-byte texts that the username and password readers fill.
inline constexpr RequestSpec kSetServerPassword{22, 128, kDefaultTimeout};
inline constexpr RequestSpec kGetServerPassword{23, 128, kDefaultTimeout};
inline constexpr RequestSpec kSetServerUsername{24, 128, kDefaultTimeout};
inline constexpr RequestSpec kGetServerUsername{25, 128, kDefaultTimeout};
inline constexpr RequestSpec kGetServerLogFileLineCount{26, 30, kDefaultTimeout};
// The log-line reader copies at most these 1024 bytes, which is why its text buffer needs 1025.
inline constexpr RequestSpec kGetServerLogFileLine{27, 1024, kDefaultTimeout};
inline constexpr RequestSpec kIsLinkIdValid{28, 30, kDefaultTimeout};
inline constexpr RequestSpec kLogin{29, 128, kDefaultTimeout};
inline constexpr RequestSpec kLogout{30, 30, kDefaultTimeout};
// Far larger than the 72-byte LinkUserInfo that this reply fills after its result word.
inline constexpr RequestSpec kGetUserInfo{33, 1024, kDefaultTimeout};
inline constexpr RequestSpec kKickOutUser{34, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetUserCurLoginNum{35, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetUserCurConcurrentNum{36, 30, kDefaultTimeout};
inline constexpr RequestSpec kIsUserOnLine{65, 260, kDefaultTimeout};

// Queries, records and views.
inline constexpr RequestSpec kDoSQL{31, 128, kDefaultTimeout};
// The codes are not grouped by number: 31 and 32 lie inside the range of the login codes, and 47
// appears in no family.
inline constexpr RequestSpec kReadRecordDetail{32, 0, kDefaultTimeout};
inline constexpr RequestSpec kCloseQuery{37, 30, kDefaultTimeout};
// Room for the result word and the 436-byte TableHead: 4 + 436 = 440 bytes.
inline constexpr RequestSpec kGetTableHead{48, 441, kDefaultTimeout};
inline constexpr RequestSpec kCreateView{57, 30, kDefaultTimeout};
// Only the two bulk fetches use kBulkTimeout; their data area can be as large as the caller's
// capacity.
inline constexpr RequestSpec kBulkGetRecord{64, 0, kBulkTimeout};
inline constexpr RequestSpec kBulkGetRecordEx{66, 0, kBulkTimeout};
inline constexpr RequestSpec kGetViewCount{67, 30, kDefaultTimeout};
// This reply body is a length word followed by the text, so the text holds at most 1020 bytes.
inline constexpr RequestSpec kGetViewName{68, 1024, kDefaultTimeout};
// As with the view name, at most 11260 bytes of view SQL follow the length word.
inline constexpr RequestSpec kGetViewSql{69, 11264, kDefaultTimeout};
inline constexpr RequestSpec kDeleteView{70, 30, kDefaultTimeout};
inline constexpr RequestSpec kIsViewNameExist{72, 30, kDefaultTimeout};

// Databases, tables and fields.
inline constexpr RequestSpec kGetLibCount{38, 30, kDefaultTimeout};
// Room for the result word and the 952-byte LibInfo: 4 + 952 = 956 bytes.
inline constexpr RequestSpec kGetLibInfo{39, 957, kDefaultTimeout};
// A length word plus at most 1020 bytes of text, hence the 1021-byte text buffer of GetLibFields.
inline constexpr RequestSpec kGetLibFields{40, 1024, kDefaultTimeout};
inline constexpr RequestSpec kAppendDatabase{41, 30, kDefaultTimeout};
inline constexpr RequestSpec kPackDatabase{42, 30, kDefaultTimeout};
inline constexpr RequestSpec kCreateDatabase{43, 30, kDefaultTimeout};
inline constexpr RequestSpec kAddNewRecord{44, 30, kDefaultTimeout};
inline constexpr RequestSpec kReIndexDatabase{45, 30, kDefaultTimeout};
inline constexpr RequestSpec kDeleteRecord{46, 30, kDefaultTimeout};
// Matches the 262144-byte buffer that GetTableFieldInfo fills with the whole body.
inline constexpr RequestSpec kGetTableFieldInfo{49, 262144, kDefaultTimeout};
inline constexpr RequestSpec kGetTableFieldCount{50, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetTableFieldColHandle{51, 30, kDefaultTimeout};
inline constexpr RequestSpec kGetTableSize{52, 30, kDefaultTimeout};
// 260 is the result word plus the 256-byte path text that GetTablePath copies after it.
inline constexpr RequestSpec kGetTablePath{53, 260, kDefaultTimeout};
inline constexpr RequestSpec kDropTable{54, 260, kDefaultTimeout};
inline constexpr RequestSpec kOpimizeIndex{55, 260, kDefaultTimeout};
inline constexpr RequestSpec kSetFieldData{56, 30, kDefaultTimeout};
inline constexpr RequestSpec kOpenTable{58, 260, kDefaultTimeout};
inline constexpr RequestSpec kCloseTable{59, 260, kDefaultTimeout};
inline constexpr RequestSpec kImportTable{60, 260, kDefaultTimeout};
inline constexpr RequestSpec kAppendStart{61, 260, kDefaultTimeout};
inline constexpr RequestSpec kAppendEnd{62, 260, kDefaultTimeout};
inline constexpr RequestSpec kIndexOnCol{63, 260, kDefaultTimeout};
inline constexpr RequestSpec kGetTableHandle{71, 30, kDefaultTimeout};
inline constexpr RequestSpec kReIndexDatabaseAtRecId{75, 30, kDefaultTimeout};
inline constexpr RequestSpec kEnableTableActive{76, 30, kDefaultTimeout};
inline constexpr RequestSpec kEnableTableDeActive{77, 30, kDefaultTimeout};

// Users and rights.
inline constexpr RequestSpec kBulkGetUserInfo{73, 0, kDefaultTimeout};
// 0 here because the caller's capacity argument sets the limit, as with ReadRecordDetail.
inline constexpr RequestSpec kGetUserRightType{74, 0, kDefaultTimeout};
// Shared by all eighteen SYSTEM requests from 1000 to 1017; it holds the result word and a
// 1112-byte UserInfo, 4 + 1112 = 1116 bytes.
inline constexpr int32_t kSystemCapacity = 2048;
inline constexpr RequestSpec kUserAdd{1000, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kUserEdit{1001, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kUserDelete{1002, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetUserInfoFromUserName{1003, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetUserInfoFromUserId{1004, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kSetUserStop{1005, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kSetUserResume{1006, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetUserCount{1007, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kUserInfoFromSn{1008, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kIsUserIdUnique{1009, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kIsUserNameUnique{1010, kSystemCapacity, kSystemTimeout};
// The 268-byte rights record goes out in the request; the capacity limits only the reply.
inline constexpr RequestSpec kSetUserRight{1011, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetUserRightCount{1012, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetUserRightInfoFromSn{1013, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetUserCountFromDbs{1014, kSystemCapacity, kSystemTimeout};
// The 264-byte DbsUserRecord that this request returns fits well within 2048.
inline constexpr RequestSpec kGetUserInfoFromDbs{1015, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kDeleteAllUserRights{1016, kSystemCapacity, kSystemTimeout};
inline constexpr RequestSpec kGetRecCountFromDbs{1017, kSystemCapacity, kSystemTimeout};

}  // namespace request
}  // namespace tesslink
