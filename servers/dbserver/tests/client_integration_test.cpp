// The client library against the stand-in server, family by family, over real TCP on a loopback
// address of this test's own at port 6718.
#include <cstring>
#include <iostream>
#include <random>

#include "servers/dbserver/tcp_server.h"
#include "servers/dbserver/tests/core_fixture.h"
#include "servers/dbserver/tests/raw_client.h"
#include "tesslink/tesslink.h"

namespace dbserver::testing {
namespace {

// The server's records and the client's are the same bytes.
static_assert(sizeof(::QueryId) == sizeof(QueryIdRecord));
static_assert(sizeof(::FieldEntry) == sizeof(FieldEntryRecord));
static_assert(sizeof(::TableHead) == sizeof(TableHeadRecord));
// Equal sizes alone could hide a field moved within a record. These offsetof checks pin one field
// of each of three records at compile time.
static_assert(offsetof(::TableHead, fieldCount) == offsetof(TableHeadRecord, fieldCount));
static_assert(sizeof(::FieldDef) == sizeof(FieldDefRecord));
static_assert(sizeof(::LibInfo) == sizeof(LibInfoRecord));
static_assert(offsetof(::LibInfo, recNum) == offsetof(LibInfoRecord, recNum));
static_assert(sizeof(::UserInfo) == sizeof(UserInfoRecord));
static_assert(offsetof(::UserInfo, SuperPsw) == offsetof(UserInfoRecord, SuperPsw));
static_assert(sizeof(::UserRightInfo) == sizeof(UserRightInfoRecord));
static_assert(sizeof(::LinkUserInfo) == sizeof(LinkUserRecord));
static_assert(sizeof(::UserEditRecord) == sizeof(dbserver::UserEditRecord));
static_assert(sizeof(::UserRightRecord) == sizeof(dbserver::UserRightRecord));
static_assert(sizeof(::DbsUserRecord) == sizeof(dbserver::DbsUserRecord));

// Copies the bytes of a client record into its server twin or back. The static_assert refuses
// types of different sizes. memcpy reads the bytes without casting one type's pointer to the
// other.
template <typename To, typename From>
To Same(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

class ClientTest : public CoreTest {
 protected:
  void SetUp() override {
    // A new seed each run is printed, so the loopback address that was tried can be found again.
    const uint32_t seed = std::random_device{}();
    std::cout << "loopback seed " << seed << "\n";
    // Up to five addresses are tried, from seed to seed+4, stopping at the first that binds. A
    // bind failure arrives as std::system_error from the TcpServer constructor and is only
    // printed. If all five fail, the ASSERT ends the test.
    for (uint32_t attempt = 0; attempt < 5 && !m_server; ++attempt) {
      NetworkSettings settings;
      settings.address = RandomLoopbackAddress(seed + attempt);
      settings.port = kProtocolPort;
      try {
        m_server = std::make_unique<TcpServer>(*m_core, settings);
        m_address = settings.address;
      } catch (const std::system_error& e) {
        std::cout << "cannot bind " << settings.address << ": " << e.what() << "\n";
      }
    }
    ASSERT_TRUE(m_server);
    m_server->Start();
    // m_host points into m_address's buffer. m_address must not change after this, or every client
    // call would use a dangling pointer.
    m_host = m_address.c_str();
  }
  int32_t AdminLink() { return QRV_CLIENT_Login(m_host, "admin", kAdminPassword, "127.0.0.1"); }

  std::string m_address;
  const char* m_host = nullptr;
  std::unique_ptr<TcpServer> m_server;
};

TEST_F(ClientTest, LoginsAndWhoIsOnline) {
  EXPECT_EQ(Is_QRV_SERVER_Running(m_host), 1);
  EXPECT_EQ(QRV_CLIENT_Login(m_host, "admin", "wrong", "127.0.0.1"), kWrongPassword);
  EXPECT_EQ(QRV_CLIENT_Login(m_host, "student", kUserPassword, "8.8.8.8"), kAddressRefused);
  const int32_t link = AdminLink();
  ASSERT_GT(link, 0);
  EXPECT_EQ(QRV_CLIENT_IsLinkIdValid(m_host, link), 1);
  ::LinkUserInfo info;
  EXPECT_EQ(QRV_CLIENT_GetUserInfo(m_host, link, &info), 0);
  // The client's LinkUserInfo is read through the server's LinkUserRecord layout to reach linkId
  // and userName.
  const auto record = Same<LinkUserRecord>(info);
  EXPECT_EQ(record.linkId, link);
  EXPECT_EQ(FieldText(record.userName), "admin");
  // With only the administrator logged in, there is one link. User 1 is online with one login and
  // a concurrent count of 0.
  EXPECT_EQ(QRV_CLIENT_GetCurLinkNum(m_host), 1);
  EXPECT_EQ(QRV_CLIENT_IsUserOnLine(m_host, 1), 1);
  EXPECT_EQ(QRV_CLIENT_GetUserCurLoginNum(m_host, 1), 1);
  EXPECT_EQ(QRV_CLIENT_GetUserCurConcurrentNum(m_host, 1), 0);

  char rightType[64];
  // One byte is kept back from the buffer for the terminator. The call returns the right-type code
  // and writes its GB2312 name.
  EXPECT_EQ(QRV_CLIENT_GetUserRightType(m_host, link, rightType, sizeof rightType - 1),
            kRightTypeAll);
  EXPECT_EQ(std::string(rightType), Gb("全部权限"));
  ::LinkUserInfo logins[4];
  // The return is the number of entries filled: 1, out of room for 4.
  EXPECT_EQ(QRV_CLIENT_BulkGetUserInfo(m_host, 4, logins), 1);
  EXPECT_EQ(Same<LinkUserRecord>(logins[0]).linkId, link);

  EXPECT_EQ(QRV_CLIENT_Logout(m_host, link), 0);
  EXPECT_EQ(QRV_CLIENT_IsLinkIdValid(m_host, link), 0);
  // A second logout of the same link gives kBadLinkId. A kick instead returns a positive value and
  // also ends the link.
  EXPECT_EQ(QRV_CLIENT_Logout(m_host, link), kBadLinkId);
  const int32_t kicked = AdminLink();
  EXPECT_GT(QRV_CLIENT_KickOutUser(m_host, kicked), 0);
  EXPECT_EQ(QRV_CLIENT_IsLinkIdValid(m_host, kicked), 0);
}

TEST_F(ClientTest, ServerAdministration) {
  const int32_t link = AdminLink();
  // SetTimeOut answers 1 on success. GetTimeOut answers 0 and fills its two out-parameters.
  EXPECT_EQ(QRV_CLIENT_SetTimeOut(m_host, link, 900, 300), 1);
  int32_t linkSeconds = 0;
  int32_t querySeconds = 0;
  EXPECT_EQ(QRV_CLIENT_GetTimeOut(m_host, &linkSeconds, &querySeconds), 0);
  EXPECT_EQ(linkSeconds, 900);
  EXPECT_EQ(querySeconds, 300);
  EXPECT_EQ(QRV_CLIENT_SetMaxLinkNum(m_host, 50), 1);
  EXPECT_EQ(QRV_CLIENT_GetMaxLinkNum(m_host), 50);
  EXPECT_EQ(QRV_CLIENT_SetMaxConcurrentNum(m_host, 60), 1);
  EXPECT_EQ(QRV_CLIENT_GetMaxConcurrentNum(m_host), 60);
  EXPECT_EQ(QRV_CLIENT_SetServerPause(m_host), 1);
  // While paused, new logins get kServerPaused until the server resumes.
  EXPECT_EQ(AdminLink(), kServerPaused);
  EXPECT_EQ(QRV_CLIENT_SetServerResume(m_host), 1);

  EXPECT_EQ(QRV_CLIENT_GetServerLogStatus(m_host), 1);
  const int32_t lines = QRV_CLIENT_GetServerLogFileLineCount(m_host, "");
  EXPECT_GT(lines, 10);
  char line[1025];
  // A line that exists returns 1024, the buffer's size less its terminator, not the line's length.
  // A line past the end returns -1.
  EXPECT_EQ(QRV_CLIENT_GetServerLogFileLine(m_host, "", 0, line), 1024);
  EXPECT_NE(std::string(line).find("Login"), std::string::npos) << line;
  EXPECT_EQ(QRV_CLIENT_GetServerLogFileLine(m_host, "", lines + 100, line), -1);
  // A path that climbs out of the log folder is refused with kNotFound.
  EXPECT_EQ(QRV_CLIENT_GetServerLogFileLineCount(m_host, "../../etc/passwd"), kNotFound);
  EXPECT_EQ(QRV_CLIENT_SetServerLogOff(m_host), 1);
  EXPECT_EQ(QRV_CLIENT_GetServerLogStatus(m_host), 0);
  const int32_t linesWhileOff = QRV_CLIENT_GetServerLogFileLineCount(m_host, "");
  // Two counts in a row are equal while logging is off, so the count requests themselves add no
  // lines.
  EXPECT_EQ(QRV_CLIENT_GetServerLogFileLineCount(m_host, ""), linesWhileOff);
  EXPECT_EQ(QRV_CLIENT_SetServerLogOn(m_host), 1);

  EXPECT_EQ(QRV_CLIENT_SetServerUsername(m_host, "librarian"), 0);
  char text[128];
  EXPECT_EQ(QRV_CLIENT_GetServerUsername(m_host, text), 128);
  EXPECT_EQ(std::string(text), "librarian");
  EXPECT_EQ(QRV_CLIENT_SetServerPassword(m_host, "n3w-secret"), 0);
  std::memset(text, 'x', sizeof text);
  // The password call overwrites the 'x' fill with its 128-byte field. The field's first bytes are
  // zeros.
  EXPECT_EQ(QRV_CLIENT_GetServerPassword(m_host, text), 128);
  EXPECT_EQ(std::string(text, 4), std::string(4, '\0')) << "never given out";
}

TEST_F(ClientTest, QueriesBulkFetchesAndViews) {
  const int32_t link = QRV_CLIENT_Login(m_host, "teacher", kUserPassword, "127.0.0.1");
  ::QueryId id;
  EXPECT_EQ(
      QRV_CLIENT_DoSQL(m_host, link, "SELECT id, title, kind FROM materials ORDER BY id", &id), 8);
  EXPECT_EQ(id.recordCount, 8);

  // Fields 2 and then 0 are fetched for each record. entries holds one offset/length pair per
  // record per field, in that order.
  const int32_t fields[] = {2, 0};
  std::vector<char> data(8 * 10240);
  std::vector<::FieldEntry> entries(8 * 2);
  int32_t dataLength = -1;
  // Start 1 and count 8 on 8 records returns 7, so only records 1 to 7 come back. Entry r*2+f is
  // fetched record r, field f. Entry 13 is therefore the seventh record's id, 8, and entry 1 is
  // record 1's id, 2.
  EXPECT_EQ(QRV_CLIENT_BulkGetRecord(m_host, link, id.handle, id.recordCount, id.tag, 2, fields, 1,
                                     8, data.data(), static_cast<int32_t>(data.size()),
                                     entries.data(), &dataLength),
            7);
  const auto value = [&](int32_t index) {
    return std::string(data.data() + entries[static_cast<size_t>(index)].offset,
                       static_cast<size_t>(entries[static_cast<size_t>(index)].length));
  };
  EXPECT_EQ(value(0), Gb("动画"));  // record 1, field 2
  EXPECT_EQ(value(1), "2");
  EXPECT_EQ(value(13), "8");
  EXPECT_GT(dataLength, 0);
  // Start 0 and count 1 fetch one record. The Ex form wraps each value in the given prefix and
  // suffix, so record 0's id 1 reads "[1]".
  EXPECT_EQ(QRV_CLIENT_BulkGetRecordEx(m_host, link, id.handle, id.recordCount, id.tag, 2, fields,
                                       0, 1, data.data(), static_cast<int32_t>(data.size()),
                                       entries.data(), &dataLength, "[", "]"),
            1);
  EXPECT_EQ(value(1), "[1]");

  char detail[256];
  const int32_t length =
      QRV_CLIENT_ReadRecordDetail(m_host, link, id.handle, id.tag, 0, 1, 0, detail, 255);
  ASSERT_GT(length, 8);
  EXPECT_EQ(std::string(detail + 8, static_cast<size_t>(length - 8)), Gb("春晓 朗读与赏析"));
  EXPECT_EQ(QRV_CLIENT_CloseQuery(m_host, link, id.handle, id.recordCount, id.tag), 0);
  // After a close, the same query id is refused with kBadQueryId.
  EXPECT_EQ(QRV_CLIENT_CloseQuery(m_host, link, id.handle, id.recordCount, id.tag), kBadQueryId);
  // The teacher has no delete right. SQL that fails to parse gives kSqlError instead of a count.
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_host, link, "DELETE FROM materials", &id), kNoDeleteRight);
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_host, link, "SELECT nonsense FROM", &id), kSqlError);

  ::TableHead head;
  EXPECT_EQ(QRV_CLIENT_GetTableHead(m_host, link, "materials", &head), 0);
  EXPECT_EQ(head.fieldCount, 7);

  const int32_t admin = AdminLink();
  // One view exists before the new one, so the new view sits at index 1. GetViewName returns the
  // name's length, 5.
  EXPECT_EQ(QRV_CLIENT_GetViewCount(m_host), 1);
  EXPECT_EQ(
      QRV_CLIENT_CreateView(m_host, admin, "audio", "SELECT title FROM materials WHERE kind = 'x'"),
      0);
  EXPECT_EQ(QRV_CLIENT_CreateView(m_host, link, "mine", "SELECT 1"), kNoCreateRight);
  EXPECT_EQ(QRV_CLIENT_GetViewCount(m_host), 2);
  EXPECT_EQ(QRV_CLIENT_IsViewNameExist(m_host, "audio"), 1);
  char name[1021];
  EXPECT_EQ(QRV_CLIENT_GetViewName(m_host, 1, name), 5);
  EXPECT_EQ(std::string(name), "audio");
  std::vector<char> sql(11261);
  EXPECT_GT(QRV_CLIENT_GetViewSql(m_host, 1, sql.data()), 0);
  EXPECT_EQ(std::string(sql.data()), "SELECT title FROM materials WHERE kind = 'x'");
  EXPECT_EQ(QRV_CLIENT_DeleteView(m_host, 1), 0);
  EXPECT_EQ(QRV_CLIENT_IsViewNameExist(m_host, "audio"), 0);
}

TEST_F(ClientTest, LibrariesTablesAndRecords) {
  EXPECT_EQ(QRV_CLIENT_GetLibCount(m_host), 1);
  ::LibInfo info;
  EXPECT_EQ(QRV_CLIENT_GetLibInfo(m_host, 0, &info), 0);
  EXPECT_EQ(std::string(info.libname), Gb("教学素材库"));
  EXPECT_EQ(std::string(info.tableName), "materials");
  EXPECT_EQ(info.recNum, 8);
  EXPECT_EQ(info.fieldNum, 7);
  // Index 1 is past the only library, so it gives kNotFound.
  EXPECT_EQ(QRV_CLIENT_GetLibInfo(m_host, 1, &info), kNotFound);

  const int32_t admin = AdminLink();
  // The head and field definitions are built in the server's record types. They are then copied
  // byte for byte into the client types by Same.
  TableHeadRecord head{};
  PutText(head.tableName, "songs");
  PutText(head.tableAliasName, Gb("歌曲"));
  head.fieldCount = 2;
  FieldDefRecord defs[2]{};
  PutText(defs[0].fieldName, "id");
  defs[0].type = kFieldInteger;
  defs[0].flags = kFieldPrimaryKey;
  PutText(defs[1].fieldName, "name");
  PutText(defs[1].aliasName, Gb("名称"));
  ::FieldDef clientDefs[2] = {Same<::FieldDef>(defs[0]), Same<::FieldDef>(defs[1])};
  // Success returns 1 and adds a second library. The path given is kept as is and read back below.
  EXPECT_EQ(QRV_CLIENT_CreateDatabase(m_host, admin, "d:\\music\\songs.dbf",
                                      Same<::TableHead>(head), clientDefs),
            1);
  EXPECT_EQ(QRV_CLIENT_GetLibCount(m_host), 2);

  const std::string title = Gb("茉莉花");
  // The record body is a word -1, then the value's byte length, then its GB2312 bytes.
  const std::string song = Body().I32(-1).I32(static_cast<int32_t>(title.size())).Bytes(title);
  EXPECT_EQ(QRV_CLIENT_AddNewRecord(m_host, admin, "songs", static_cast<int32_t>(song.size()),
                                    song.data()),
            1);
  EXPECT_EQ(QRV_CLIENT_GetTableFieldCount(m_host, admin, "songs"), 2);
  EXPECT_EQ(QRV_CLIENT_GetTableFieldColHandle(m_host, admin, "songs", "name"), 1);
  EXPECT_GT(QRV_CLIENT_GetTableSize(m_host, admin, "songs"), 0);
  char path[256];
  // GetTablePath returns the 256-byte field size, not the path's length.
  EXPECT_EQ(QRV_CLIENT_GetTablePath(m_host, admin, "songs", path), 256);
  EXPECT_EQ(std::string(path), "d:\\music\\songs.dbf");
  std::vector<char> fieldInfo(262144);
  // The reply is an 8-byte head, then one 216-byte field definition per field: 8 + 2*216 = 440
  // bytes. The second definition therefore starts at 8 + 216.
  EXPECT_EQ(QRV_CLIENT_GetTableFieldInfo(m_host, admin, "songs", fieldInfo.data()), 8 + 2 * 216);
  FieldDefRecord second;
  std::memcpy(&second, fieldInfo.data() + 8 + 216, sizeof second);
  EXPECT_EQ(FieldText(second.aliasName), Gb("名称"));
  char fieldNames[1021];
  // With -1, all names come back joined by commas. The return is their length: "id,name" is 7.
  EXPECT_EQ(QRV_CLIENT_GetLibFields(m_host, admin, "songs", -1, fieldNames), 7);
  EXPECT_EQ(std::string(fieldNames), "id,name");

  const int32_t handle = QRV_CLIENT_OpenTable(m_host, "songs");
  EXPECT_GT(handle, 0);
  EXPECT_EQ(QRV_CLIENT_GetTableHandle(m_host, "songs"), handle);
  const std::string renamed = Gb("小白船");
  // This writes record 1, field 1 through the open handle. The query that follows reads the new
  // value back through Fetch.
  EXPECT_EQ(QRV_CLIENT_SetFieldData(m_host, handle, 1, 1, 0, 0, renamed.data(),
                                    static_cast<int32_t>(renamed.size())),
            0);
  ::QueryId id;
  ASSERT_EQ(QRV_CLIENT_DoSQL(m_host, admin, "SELECT name FROM songs", &id), 1);
  EXPECT_EQ(Fetch(admin, Same<QueryIdRecord>(id), {0}, 0, 1).at(0).at(0), renamed);
  EXPECT_EQ(QRV_CLIENT_IndexOnCol(m_host, "songs", 1), 0);
  EXPECT_EQ(QRV_CLIENT_AppendStart(m_host, "songs"), 1);
  EXPECT_EQ(QRV_CLIENT_AppendEnd(m_host, "songs"), 1);
  EXPECT_EQ(QRV_CLIENT_ReIndexDatabase(m_host, admin, "songs"), 0);
  EXPECT_EQ(QRV_CLIENT_ReIndexDatabaseAtRecId(m_host, admin, "songs", 1), 1);
  EXPECT_EQ(QRV_CLIENT_OpimizeIndex(m_host, admin, "songs"), 0);
  EXPECT_EQ(QRV_CLIENT_PackDatabase(m_host, admin, "songs"), 0);
  // While the table is inactive, a query on it gets kServerPaused until it is made active again.
  EXPECT_EQ(QRV_CLIENT_EnableTableDeActive(m_host, "songs"), 0);
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_host, admin, "SELECT * FROM songs", &id), kServerPaused);
  EXPECT_EQ(QRV_CLIENT_EnableTableActive(m_host, "songs"), 0);
  EXPECT_EQ(QRV_CLIENT_DeleteRecord(m_host, admin, handle, 1, 1, 0), 1);
  EXPECT_EQ(QRV_CLIENT_CloseTable(m_host, handle), 0);
  // A handle that is already closed gives kNotFound.
  EXPECT_EQ(QRV_CLIENT_CloseTable(m_host, handle), kNotFound);
  EXPECT_EQ(QRV_CLIENT_ModifyStru(), 0);

  // CREATE returns 0 and the INSERT returns the 2 rows it added. Both ImportTable and
  // AppendDatabase report those 2 records. Record 1 of songs was deleted above, so songs now
  // counts 2.
  EXPECT_EQ(
      QRV_CLIENT_DoSQL(m_host, admin, "CREATE TABLE extra(id INTEGER PRIMARY KEY, name TEXT)", &id),
      0);
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_host, admin, "INSERT INTO extra(name) VALUES('a'), ('b')", &id), 2);
  EXPECT_EQ(QRV_CLIENT_ImportTable(m_host, "extra"), 2);
  EXPECT_EQ(QRV_CLIENT_AppendDatabase(m_host, admin, "songs", "extra"), 2);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetRecCountFromDbs(m_host, "songs"), 2);
  // Dropping the table makes its handle lookup fail, but the library count stays at 2.
  EXPECT_EQ(QRV_CLIENT_DropTable(m_host, admin, "songs"), 0);
  EXPECT_EQ(QRV_CLIENT_GetLibCount(m_host), 2);
  EXPECT_EQ(QRV_CLIENT_GetTableHandle(m_host, "songs"), kNotFound);
}

TEST_F(ClientTest, UsersAndRights) {
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserCount(m_host), 5);
  UserInfoRecord added{};
  PutText(added.UserName, "pupil");
  PutText(added.Password, "abc12345");
  added.LinkNum = 2;
  PutText(added.EndDate, "2030-06-30");
  added.Rights = kRightQuery;
  // The new user gets id 6, after the five seeded users. Adding the same name again is refused
  // with kBadArgument.
  const int32_t userId = QRV_CLIENT_SYSTEM_UserAdd(m_host, Same<::UserInfo>(added));
  EXPECT_EQ(userId, 6);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserAdd(m_host, Same<::UserInfo>(added)), kBadArgument)
      << "name taken";
  // A name in use is not unique (0). Id 7 is still free (1).
  EXPECT_EQ(QRV_CLIENT_SYSTEM_IsUserNameUnique(m_host, "pupil"), 0);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_IsUserIdUnique(m_host, 7), 1);

  ::UserInfo info;
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(m_host, "pupil", &info), 0);
  EXPECT_EQ(info.UserID, 6);
  EXPECT_EQ(std::string(info.EndDate), "2030-06-30");
  // The password is never given out; it comes back as 8 zero bytes.
  EXPECT_EQ(std::string(info.Password, sizeof info.Password), std::string(8, '\0'));
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromUserId(m_host, 6, &info), 0);
  // Index 5 counted from 0 is the sixth user, the one just added.
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserInfoFromSn(m_host, 5, &info), 0);
  EXPECT_EQ(std::string(info.UserName), "pupil");
  EXPECT_GT(QRV_CLIENT_Login(m_host, "pupil", "abc12345", "127.0.0.1"), 0);

  dbserver::UserEditRecord edit{};
  std::memcpy(&edit.info, &info, sizeof info);
  edit.info.LinkNum = 5;  // passwords came back blank and stay as they were without editFlags
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserEdit(m_host, Same<::UserEditRecord>(edit)), 0);
  EXPECT_GT(QRV_CLIENT_Login(m_host, "pupil", "abc12345", "127.0.0.1"), 0);
  // With kEditPassword set, the new password replaces the old one, so the old password now fails.
  edit.editFlags = kEditPassword;
  PutText(edit.info.Password, "xyz");
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserEdit(m_host, Same<::UserEditRecord>(edit)), 0);
  EXPECT_EQ(QRV_CLIENT_Login(m_host, "pupil", "abc12345", "127.0.0.1"), kWrongPassword);
  EXPECT_GT(QRV_CLIENT_Login(m_host, "pupil", "xyz", "127.0.0.1"), 0);

  // Stopping a user ends that user's open logins. New logins get kUserStopped until the user is
  // resumed.
  EXPECT_EQ(QRV_CLIENT_SYSTEM_SetUserStop(m_host, "pupil"), 0);
  EXPECT_EQ(QRV_CLIENT_GetUserCurLoginNum(m_host, 6), 0) << "stopping ends the logins";
  EXPECT_EQ(QRV_CLIENT_Login(m_host, "pupil", "xyz", "127.0.0.1"), kUserStopped);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_SetUserResume(m_host, "pupil"), 0);

  dbserver::UserRightRecord right{};
  right.userId = 6;
  right.rights = kRightQuery | kRightAdd;
  PutText(right.name, Gb("教学素材库"));
  EXPECT_EQ(QRV_CLIENT_SYSTEM_SetUserRight(m_host, Same<::UserRightRecord>(right)), 0);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserRightCount(m_host, 6), 1);
  ::UserRightInfo rightInfo;
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(m_host, 6, 0, &rightInfo), 0);
  EXPECT_EQ(std::string(rightInfo.name), Gb("教学素材库"));
  // After the grant, three users hold rights on this library, and the holder at index 2 is the new
  // user.
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserCountFromDbs(m_host, Gb("教学素材库").c_str()), 3);
  ::DbsUserRecord holder;
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromDbs(m_host, Gb("教学素材库").c_str(), 2, &holder), 0);
  EXPECT_EQ(FieldText(Same<dbserver::DbsUserRecord>(holder).userName), "pupil");
  // DeleteAllUserRights returns 1 here and leaves no rights. Deleting the user then brings the
  // count back to the five seeded users.
  EXPECT_EQ(QRV_CLIENT_SYSTEM_DeleteAllUserRights(m_host, 6), 1);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserRightCount(m_host, 6), 0);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserDelete(m_host, "pupil"), 0);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(m_host, "pupil", &info), kNoSuchUser);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserCount(m_host), 5);
}

}  // namespace
}  // namespace dbserver::testing
