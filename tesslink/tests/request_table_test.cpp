// Every export against the request table: its code, link field, body size and reply capacity on
// the wire, and how its result kind maps a good reply, an empty one, one a byte too long for the
// capacity, and an unreachable server.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tesslink/tesslink.h"
#include "tesslink/tests/scripted_server.h"

namespace {

using tesslink::test::Le32;
using tesslink::test::ReadLe32;
using tesslink::test::ReplyBytes;
using tesslink::test::ScriptedServer;

// The link value passed by every export that takes one; rows for those exports expect it in the
// request word at offset 8, and all other rows expect 0 there.
constexpr int32_t kLink = 77;
// Passed as the caller's buffer size to ReadRecordDetail and the bulk fetches and also used as
// their row capacity, so the reply limit under test equals the buffer the caller offers;
// Outputs::data holds one byte more.
constexpr int32_t kCallerCapacity = 200;  // ReadRecordDetail, bulk fetches
constexpr int32_t kRightTypeCapacity = 50;
// Both the count passed to BulkGetUserInfo and the length of Outputs::linkUsers; that row's
// capacity works out to 10 * 72 + 1024 = 1744 bytes.
constexpr int32_t kUserCount = 10;  // BulkGetUserInfo
// Record count asked for by both bulk fetches; Outputs::entries holds kRecordNum * 2 = 20 entries,
// one per record for each of the two field numbers below.
constexpr int32_t kRecordNum = 10;  // bulk fetches
// Two field numbers, passed with a field count of 2 to both bulk fetches.
constexpr int32_t kFieldNumbers[2] = {3, 1};

// Groups the exports by how they turn a reply into a return value; AcceptedResult, EmptyResult and
// FailureResult map each kind to the value the test expects.
enum class Kind {
  kStatus,        // result word; -1 on failure or empty
  kCount,         // result word; 0 on failure or empty
  kFlag,          // first byte; 0 on failure or empty
  kStatusOrCode,  // result word; transport code; -1 for empty
  kLength,        // body length or transport code
  // Per the three mapping functions, these two kinds expect 128 or 256 for a good reply, an empty
  // one, an oversized one and an unreachable server alike.
  kFixed128,
  kFixed256,
  kLogLine,      // 1024 on a body; -1 otherwise
  kCountedText,  // length word; transport code; 0 for empty
  kRightType,    // result word; transport code; 0 for empty
  kBulkRecords,  // n; transport code; 0 for empty
  kLinkUsers,    // n; 0 on failure or empty
};

// What an export returns for a body of `capacity` bytes that starts with the word 5 and is
// otherwise zero.
int32_t AcceptedResult(Kind kind, size_t capacity) {
  // The accepted body is Le32(5) padded to capacity, so its first byte is 5 and its first word is
  // 5; word kinds and kFlag therefore both expect 5. kLength expects the body length, which equals
  // capacity, e.g. 200 for ReadRecordDetail or 262144 for GetTableFieldInfo.
  switch (kind) {
    case Kind::kLength:
      return static_cast<int32_t>(capacity);
    case Kind::kFixed128:
      return 128;
    case Kind::kFixed256:
      return 256;
    case Kind::kLogLine:
      return 1024;
    default:
      return 5;
  }
}

// Expected result for a reply whose header announces no body; kinds not listed, including kCount,
// kFlag and kLinkUsers, expect 0.
int32_t EmptyResult(Kind kind) {
  switch (kind) {
    case Kind::kStatus:
    case Kind::kStatusOrCode:
    case Kind::kLogLine:
      return -1;
    case Kind::kFixed128:
      return 128;
    case Kind::kFixed256:
      return 256;
    default:
      return 0;
  }
}

// The test calls this with -15 for a body one byte over capacity and -12 for an unreachable
// server; kStatusOrCode, kLength, kCountedText, kRightType and kBulkRecords fall to the default
// and return that transport code unchanged.
int32_t FailureResult(Kind kind, int32_t transportCode) {
  switch (kind) {
    case Kind::kStatus:
    case Kind::kLogLine:
      return -1;
    case Kind::kCount:
    case Kind::kFlag:
    case Kind::kLinkUsers:
      return 0;
    case Kind::kFixed128:
      return 128;
    case Kind::kFixed256:
      return 256;
    default:
      return transportCode;
  }
}

// Output buffers large enough for every export's contract.
struct Outputs {
  // One text buffer shared by every text-returning export, larger than the biggest reply capacity
  // in the table (262144 for GetTableFieldInfo).
  std::vector<char> text = std::vector<char>(300000);
  LinkUserInfo linkUser;
  std::array<LinkUserInfo, kUserCount> linkUsers;
  // value1 and value2 receive GetTimeOut's two values; dataLength receives the bulk fetches' data
  // length.
  int32_t value1, value2, dataLength;
  QueryId queryId;
  TableHead tableHead;
  LibInfo libInfo;
  UserInfo userInfo;
  UserRightInfo rightInfo;
  DbsUserRecord dbsRecord;
  // One byte larger than kCallerCapacity, the buffer size the record exports are told.
  std::array<char, kCallerCapacity + 1> data;
  std::array<FieldEntry, kRecordNum * 2> entries;
};

// One table row: code is expected at request offset 0, link at offset 8, bodySize is the request
// size less its 12-byte header, and capacity is the largest reply body the export accepts; the
// test replies with exactly capacity bytes and with capacity + 1.
struct ExportCase {
  const char* name;
  // Receives the host address to connect to and the shared output buffers, and returns the
  // export's result as int32_t; the flag-returning exports are widened inside their lambdas.
  std::function<int32_t(const char*, Outputs&)> call;
  int32_t code;
  int32_t link;
  size_t bodySize;
  size_t capacity;
  Kind kind;
};

// Only fieldCount is set and the rest of the head is value-initialised; CreateDatabase is called
// with a count of 1 together with kOneField, one zero-initialised field definition.
TableHead HeadWithFields(int32_t count) {
  TableHead head{};
  head.fieldCount = count;
  return head;
}

const FieldDef kOneField[1] = {};

// Builds a new vector on each call; the coverage test below expects 85 rows.
std::vector<ExportCase> AllExports() {
  using K = Kind;
  // One row per export: name, call, code, link field, body size, reply capacity, result kind.
  // clang-format off
  return {
      // Logins and server administration.
      {"Login", [](auto a, auto&) { return QRV_CLIENT_Login(a, "u", "p", "1.2.3.4"); }, 29, 0, 40, 128, K::kStatus},
      {"Logout", [](auto a, auto&) { return QRV_CLIENT_Logout(a, kLink); }, 30, kLink, 0, 30, K::kStatus},
      {"IsLinkIdValid", [](auto a, auto&) { return QRV_CLIENT_IsLinkIdValid(a, kLink); }, 28, kLink, 0, 30, K::kFlag},
      {"KickOutUser", [](auto a, auto&) { return QRV_CLIENT_KickOutUser(a, kLink); }, 34, kLink, 0, 30, K::kLength},
      {"GetUserInfo", [](auto a, auto& o) { return QRV_CLIENT_GetUserInfo(a, kLink, &o.linkUser); }, 33, kLink, 0, 1024, K::kStatusOrCode},
      {"IsUserOnLine", [](auto a, auto&) { return QRV_CLIENT_IsUserOnLine(a, 9); }, 65, 0, 4, 260, K::kStatus},
      {"GetUserCurLoginNum", [](auto a, auto&) { return QRV_CLIENT_GetUserCurLoginNum(a, 9); }, 35, 0, 4, 30, K::kStatus},
      {"GetUserCurConcurrentNum", [](auto a, auto&) { return QRV_CLIENT_GetUserCurConcurrentNum(a, 9); }, 36, 0, 4, 30, K::kStatus},
      {"SetTimeOut", [](auto a, auto&) { return int32_t{QRV_CLIENT_SetTimeOut(a, kLink, 1, 2)}; }, 10, kLink, 8, 30, K::kFlag},
      {"GetTimeOut", [](auto a, auto& o) { return QRV_CLIENT_GetTimeOut(a, &o.value1, &o.value2); }, 11, 0, 0, 30, K::kStatusOrCode},
      {"SetMaxLinkNum", [](auto a, auto&) { return QRV_CLIENT_SetMaxLinkNum(a, 100); }, 12, 0, 4, 30, K::kFlag},
      {"GetMaxLinkNum", [](auto a, auto&) { return QRV_CLIENT_GetMaxLinkNum(a); }, 13, 0, 0, 30, K::kCount},
      {"GetCurLinkNum", [](auto a, auto&) { return QRV_CLIENT_GetCurLinkNum(a); }, 14, 0, 0, 30, K::kCount},
      {"SetMaxConcurrentNum", [](auto a, auto&) { return QRV_CLIENT_SetMaxConcurrentNum(a, 10); }, 15, 0, 4, 30, K::kFlag},
      {"GetMaxConcurrentNum", [](auto a, auto&) { return QRV_CLIENT_GetMaxConcurrentNum(a); }, 16, 0, 0, 30, K::kCount},
      {"SetServerPause", [](auto a, auto&) { return int32_t{QRV_CLIENT_SetServerPause(a)}; }, 17, 0, 0, 30, K::kFlag},
      {"SetServerResume", [](auto a, auto&) { return int32_t{QRV_CLIENT_SetServerResume(a)}; }, 18, 0, 0, 30, K::kFlag},
      {"SetServerLogOn", [](auto a, auto&) { return int32_t{QRV_CLIENT_SetServerLogOn(a)}; }, 19, 0, 0, 30, K::kFlag},
      {"SetServerLogOff", [](auto a, auto&) { return int32_t{QRV_CLIENT_SetServerLogOff(a)}; }, 20, 0, 0, 30, K::kFlag},
      {"GetServerLogStatus", [](auto a, auto&) { return int32_t{QRV_CLIENT_GetServerLogStatus(a)}; }, 21, 0, 0, 30, K::kFlag},
      {"GetServerLogFileLineCount", [](auto a, auto&) { return QRV_CLIENT_GetServerLogFileLineCount(a, "log.txt"); }, 26, 0, 256, 30, K::kStatus},
      {"GetServerLogFileLine", [](auto a, auto& o) { return QRV_CLIENT_GetServerLogFileLine(a, "log.txt", 3, o.text.data()); }, 27, 0, 260, 1024, K::kLogLine},
      {"SetServerUsername", [](auto a, auto&) { return QRV_CLIENT_SetServerUsername(a, "admin"); }, 24, 0, 40, 128, K::kStatus},
      {"GetServerUsername", [](auto a, auto& o) { return QRV_CLIENT_GetServerUsername(a, o.text.data()); }, 25, 0, 40, 128, K::kFixed128},
      {"SetServerPassword", [](auto a, auto&) { return QRV_CLIENT_SetServerPassword(a, "secret"); }, 22, 0, 40, 128, K::kStatus},
      {"GetServerPassword", [](auto a, auto& o) { return QRV_CLIENT_GetServerPassword(a, o.text.data()); }, 23, 0, 40, 128, K::kFixed128},
      // Queries, records and views.
      {"DoSQL", [](auto a, auto& o) { return QRV_CLIENT_DoSQL(a, kLink, "SELECT 1", &o.queryId); }, 31, kLink, 12 + 8, 128, K::kStatusOrCode},
      {"ReadRecordDetail", [](auto a, auto& o) { return QRV_CLIENT_ReadRecordDetail(a, kLink, 1, 2, 3, 4, 5, o.data.data(), kCallerCapacity); }, 32, kLink, 24, kCallerCapacity, K::kLength},
      {"CloseQuery", [](auto a, auto&) { return QRV_CLIENT_CloseQuery(a, kLink, 1, 2, 3); }, 37, kLink, 12, 30, K::kStatus},
      {"BulkGetRecord", [](auto a, auto& o) { return QRV_CLIENT_BulkGetRecord(a, kLink, 1, 2, 3, 2, kFieldNumbers, 0, kRecordNum, o.data.data(), kCallerCapacity, o.entries.data(), &o.dataLength); }, 64, kLink, 36 + 8, kCallerCapacity, K::kBulkRecords},
      {"BulkGetRecordEx", [](auto a, auto& o) { return QRV_CLIENT_BulkGetRecordEx(a, kLink, 1, 2, 3, 2, kFieldNumbers, 0, kRecordNum, o.data.data(), kCallerCapacity, o.entries.data(), &o.dataLength, "a", "z"); }, 66, kLink, 164 + 8, kCallerCapacity, K::kBulkRecords},
      {"GetTableHead", [](auto a, auto& o) { return QRV_CLIENT_GetTableHead(a, kLink, "t", &o.tableHead); }, 48, kLink, 256, 441, K::kStatusOrCode},
      {"CreateView", [](auto a, auto&) { return QRV_CLIENT_CreateView(a, kLink, "v", "SELECT 1"); }, 57, kLink, 260 + 8, 30, K::kStatus},
      {"DeleteView", [](auto a, auto&) { return QRV_CLIENT_DeleteView(a, 2); }, 70, 0, 4, 30, K::kStatus},
      {"GetViewCount", [](auto a, auto&) { return QRV_CLIENT_GetViewCount(a); }, 67, 0, 0, 30, K::kCount},
      {"GetViewName", [](auto a, auto& o) { return QRV_CLIENT_GetViewName(a, 2, o.text.data()); }, 68, 0, 4, 1024, K::kCountedText},
      {"GetViewSql", [](auto a, auto& o) { return QRV_CLIENT_GetViewSql(a, 2, o.text.data()); }, 69, 0, 4, 11264, K::kCountedText},
      {"IsViewNameExist", [](auto a, auto&) { return int32_t{QRV_CLIENT_IsViewNameExist(a, "v")}; }, 72, 0, 256, 30, K::kFlag},
      // Databases, tables and fields.
      {"GetLibCount", [](auto a, auto&) { return QRV_CLIENT_GetLibCount(a); }, 38, 0, 0, 30, K::kStatus},
      {"GetLibInfo", [](auto a, auto& o) { return QRV_CLIENT_GetLibInfo(a, 1, &o.libInfo); }, 39, 0, 4, 957, K::kStatusOrCode},
      {"GetLibFields", [](auto a, auto& o) { return QRV_CLIENT_GetLibFields(a, kLink, "n", 4, o.text.data()); }, 40, kLink, 260, 1024, K::kCountedText},
      {"AppendDatabase", [](auto a, auto&) { return QRV_CLIENT_AppendDatabase(a, kLink, "x", "y"); }, 41, kLink, 510, 30, K::kStatus},
      {"PackDatabase", [](auto a, auto&) { return QRV_CLIENT_PackDatabase(a, kLink, "db"); }, 42, kLink, 256, 30, K::kStatus},
      {"CreateDatabase", [](auto a, auto&) { return QRV_CLIENT_CreateDatabase(a, kLink, "p", HeadWithFields(1), kOneField); }, 43, kLink, 692 + 216, 30, K::kStatus},
      {"ReIndexDatabase", [](auto a, auto&) { return QRV_CLIENT_ReIndexDatabase(a, kLink, "db"); }, 45, kLink, 256, 30, K::kStatus},
      {"ReIndexDatabaseAtRecId", [](auto a, auto&) { return QRV_CLIENT_ReIndexDatabaseAtRecId(a, kLink, "db", 8); }, 75, kLink, 260, 30, K::kStatus},
      {"AddNewRecord", [](auto a, auto&) { return QRV_CLIENT_AddNewRecord(a, kLink, "t", 5, "abcde"); }, 44, kLink, 260 + 5, 30, K::kStatus},
      {"DeleteRecord", [](auto a, auto&) { return QRV_CLIENT_DeleteRecord(a, kLink, 1, 2, 3, 4); }, 46, kLink, 16, 30, K::kStatus},
      {"SetFieldData", [](auto a, auto&) { return QRV_CLIENT_SetFieldData(a, 1, 2, 3, 4, 5, "abc", 3); }, 56, 0, 28 + 3, 30, K::kStatus},
      {"OpenTable", [](auto a, auto&) { return QRV_CLIENT_OpenTable(a, "t"); }, 58, 0, 256, 260, K::kStatus},
      {"CloseTable", [](auto a, auto&) { return QRV_CLIENT_CloseTable(a, 6); }, 59, 0, 4, 260, K::kStatus},
      {"DropTable", [](auto a, auto&) { return QRV_CLIENT_DropTable(a, kLink, "t"); }, 54, kLink, 256, 260, K::kStatus},
      {"ImportTable", [](auto a, auto&) { return QRV_CLIENT_ImportTable(a, "t"); }, 60, 0, 256, 260, K::kStatus},
      {"AppendStart", [](auto a, auto&) { return QRV_CLIENT_AppendStart(a, "t"); }, 61, 0, 256, 260, K::kStatus},
      {"AppendEnd", [](auto a, auto&) { return QRV_CLIENT_AppendEnd(a, "t"); }, 62, 0, 256, 260, K::kStatus},
      {"IndexOnCol", [](auto a, auto&) { return QRV_CLIENT_IndexOnCol(a, "t", 2); }, 63, 0, 260, 260, K::kStatus},
      {"OpimizeIndex", [](auto a, auto&) { return QRV_CLIENT_OpimizeIndex(a, kLink, "t"); }, 55, kLink, 256, 260, K::kStatus},
      {"EnableTableActive", [](auto a, auto&) { return QRV_CLIENT_EnableTableActive(a, "t"); }, 76, 0, 256, 30, K::kStatus},
      {"EnableTableDeActive", [](auto a, auto&) { return QRV_CLIENT_EnableTableDeActive(a, "t"); }, 77, 0, 256, 30, K::kStatus},
      {"GetTableHandle", [](auto a, auto&) { return QRV_CLIENT_GetTableHandle(a, "t"); }, 71, 0, 256, 30, K::kStatus},
      {"GetTableFieldCount", [](auto a, auto&) { return QRV_CLIENT_GetTableFieldCount(a, kLink, "t"); }, 50, kLink, 256, 30, K::kStatus},
      {"GetTableFieldInfo", [](auto a, auto& o) { return QRV_CLIENT_GetTableFieldInfo(a, kLink, "t", o.text.data()); }, 49, kLink, 260, 262144, K::kLength},
      {"GetTableFieldColHandle", [](auto a, auto&) { return QRV_CLIENT_GetTableFieldColHandle(a, kLink, "t", "c"); }, 51, kLink, 512, 30, K::kStatus},
      {"GetTableSize", [](auto a, auto&) { return QRV_CLIENT_GetTableSize(a, kLink, "t"); }, 52, kLink, 256, 30, K::kStatus},
      {"GetTablePath", [](auto a, auto& o) { return QRV_CLIENT_GetTablePath(a, kLink, "t", o.text.data()); }, 53, kLink, 256, 260, K::kFixed256},
      // Users and rights.
      {"GetUserRightType", [](auto a, auto& o) { return QRV_CLIENT_GetUserRightType(a, kLink, o.text.data(), kRightTypeCapacity); }, 74, kLink, 0, kRightTypeCapacity + 1024, K::kRightType},
      {"BulkGetUserInfo", [](auto a, auto& o) { return QRV_CLIENT_BulkGetUserInfo(a, kUserCount, o.linkUsers.data()); }, 73, 0, 4, kUserCount * 72 + 1024, K::kLinkUsers},
      {"SYSTEM_UserAdd", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_UserAdd(a, UserInfo{}); }, 1000, 0, 1112, 2048, K::kStatus},
      {"SYSTEM_UserEdit", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_UserEdit(a, UserEditRecord{}); }, 1001, 0, 1128, 2048, K::kStatus},
      {"SYSTEM_UserDelete", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_UserDelete(a, "u"); }, 1002, 0, 256, 2048, K::kStatus},
      {"SYSTEM_GetUserInfoFromUserName", [](auto a, auto& o) { return QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(a, "u", &o.userInfo); }, 1003, 0, 256, 2048, K::kStatus},
      {"SYSTEM_GetUserInfoFromUserId", [](auto a, auto& o) { return QRV_CLIENT_SYSTEM_GetUserInfoFromUserId(a, 9, &o.userInfo); }, 1004, 0, 4, 2048, K::kStatus},
      {"SYSTEM_SetUserStop", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_SetUserStop(a, "u"); }, 1005, 0, 256, 2048, K::kStatus},
      {"SYSTEM_SetUserResume", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_SetUserResume(a, "u"); }, 1006, 0, 256, 2048, K::kStatus},
      {"SYSTEM_GetUserCount", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_GetUserCount(a); }, 1007, 0, 0, 2048, K::kStatus},
      {"SYSTEM_UserInfoFromSn", [](auto a, auto& o) { return QRV_CLIENT_SYSTEM_UserInfoFromSn(a, 1, &o.userInfo); }, 1008, 0, 4, 2048, K::kStatus},
      {"SYSTEM_IsUserIdUnique", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_IsUserIdUnique(a, 9); }, 1009, 0, 4, 2048, K::kStatus},
      {"SYSTEM_IsUserNameUnique", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_IsUserNameUnique(a, "u"); }, 1010, 0, 256, 2048, K::kStatus},
      {"SYSTEM_SetUserRight", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_SetUserRight(a, UserRightRecord{}); }, 1011, 0, 268, 2048, K::kStatus},
      {"SYSTEM_GetUserRightCount", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_GetUserRightCount(a, 9); }, 1012, 0, 4, 2048, K::kStatus},
      {"SYSTEM_GetUserRightInfoFromSn", [](auto a, auto& o) { return QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(a, 9, 1, &o.rightInfo); }, 1013, 0, 8, 2048, K::kStatus},
      {"SYSTEM_GetUserCountFromDbs", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_GetUserCountFromDbs(a, "db"); }, 1014, 0, 256, 2048, K::kStatus},
      {"SYSTEM_GetUserInfoFromDbs", [](auto a, auto& o) { return QRV_CLIENT_SYSTEM_GetUserInfoFromDbs(a, "db", 1, &o.dbsRecord); }, 1015, 0, 260, 2048, K::kStatus},
      {"SYSTEM_DeleteAllUserRights", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_DeleteAllUserRights(a, 9); }, 1016, 0, 4, 2048, K::kStatus},
      {"SYSTEM_GetRecCountFromDbs", [](auto a, auto&) { return QRV_CLIENT_SYSTEM_GetRecCountFromDbs(a, "db"); }, 1017, 0, 256, 2048, K::kStatus},
  };
  // clang-format on
}

// A body of `size` bytes: the word 5, then zeros.
std::string WordFiveBody(size_t size) {
  // Le32(5) supplies the first 4 bytes and resize pads with zeros, e.g. a size of 30 gives the
  // word 5 followed by 26 zero bytes.
  std::string body = Le32(5);
  body.resize(size, '\0');
  return body;
}

// Guards the table against a row being dropped or added without updating the expected count.
TEST(RequestTable, CoversEveryExportThatSendsARequest) {
  // 87 exports less QRV_CLIENT_ModifyStru and Is_QRV_SERVER_Running, which send nothing.
  EXPECT_EQ(AllExports().size(), 85u);
}

// For each row, four calls in order: a body of exactly capacity bytes with a header check on the
// request, an empty body, a body one byte over capacity, and an address with no server.
TEST(RequestTable, EachExportSendsItsRequestAndMapsItsResultKind) {
  ScriptedServer server;
  // The no-server cases rely on nothing listening at this random loopback address.
  const std::string nobody = tesslink::test::RandomLoopbackAddress();
  // Reused across all rows and all four calls of each row, so every output buffer has to be big
  // enough for any export in the table.
  Outputs outputs;
  for (const ExportCase& row : AllExports()) {
    // Adds the export's name to every failure reported inside this iteration.
    SCOPED_TRACE(row.name);
    server.SetReplyBody(WordFiveBody(row.capacity));
    EXPECT_EQ(row.call(server.Host(), outputs), AcceptedResult(row.kind, row.capacity));

    // The bytes the server recorded for the most recent connection, that is, from the good-reply
    // call just made.
    const std::string request = server.LastRequest();
    // Stops this row if the 12-byte header is incomplete, because ReadLe32 throws when fewer than
    // 4 bytes remain at the offset.
    ASSERT_GE(request.size(), 12u);
    EXPECT_EQ(ReadLe32(request, 0), row.code);
    // The word at offset 4 counts the whole request, header included; a request with a 20-byte
    // body must carry 32.
    EXPECT_EQ(ReadLe32(request, 4), static_cast<int32_t>(request.size()));
    EXPECT_EQ(ReadLe32(request, 8), row.link);
    // bodySize excludes the 12-byte header, e.g. Login sends 52 bytes in all for a 40-byte body.
    EXPECT_EQ(request.size() - 12, row.bodySize);

    // A reply that is only its 12-byte header with a length of 12.
    server.SetReplyBody("");
    EXPECT_EQ(row.call(server.Host(), outputs), EmptyResult(row.kind)) << "empty body";

    // One byte more than the export accepts, e.g. 31 bytes for a row whose capacity is 30.
    server.SetReplyBody(WordFiveBody(row.capacity + 1));
    EXPECT_EQ(row.call(server.Host(), outputs), FailureResult(row.kind, -15)) << "over capacity";

    // Reaching no server yields transport code -12 for kinds that pass it through.
    EXPECT_EQ(row.call(nobody.c_str(), outputs), FailureResult(row.kind, -12)) << "no server";
  }
}

// Covers the two exports that the table leaves out because they send no request.
TEST(RequestTable, ExportsWithoutARequestSendNothing) {
  ScriptedServer server;
  // No server is involved; the export is expected to return 0.
  EXPECT_EQ(QRV_CLIENT_ModifyStru(), 0);
  // Reachable server gives 1; a random unused loopback address and a null address both give 0, and
  // only the first call reaches this server.
  EXPECT_EQ(Is_QRV_SERVER_Running(server.Host()), 1);
  EXPECT_EQ(Is_QRV_SERVER_Running(tesslink::test::RandomLoopbackAddress().c_str()), 0);
  EXPECT_EQ(Is_QRV_SERVER_Running(nullptr), 0);
  // The reachability test's connection carried no byte.
  server.WaitForConnections(1);
  // ConnectionCount also counts connections that sent nothing, which is how the reachability probe
  // shows up here.
  ASSERT_EQ(server.ConnectionCount(), 1u);
  EXPECT_EQ(server.LastRequest(), "");
}

}  // namespace
