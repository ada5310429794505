// The connection's rules over a fake client library: what reaches the server, what is kept
// between calls, and what comes back.
#include "pelloq/connection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pelloq/refusal_messages.h"
#include "pelloq/tests/fake_tesslink.h"

namespace pelloq {
namespace {

using testing::FakeTesslink;

UserInfo User(int32_t id, std::string_view name) {
  UserInfo user{};
  user.UserID = id;
  std::memcpy(user.UserName, name.data(), std::min(name.size(), sizeof user.UserName));
  return user;
}

// The fake's loginResult is what Login hands back. Logout must then send the host and that same
// number, so the number is kept even when it is a refusal code.
TEST(Connection, LoginKeepsHostAndLinkNumberForLogout) {
  FakeTesslink server;
  Connection connection(server);
  server.loginResult = 42;
  EXPECT_EQ(connection.Login("127.0.0.9", "teacher", "pw", "10.1.2.3"), 42);
  ASSERT_EQ(server.logins.size(), 1u);
  EXPECT_EQ(server.logins[0].server, "127.0.0.9");
  EXPECT_EQ(server.logins[0].userName, "teacher");
  EXPECT_EQ(server.logins[0].password, "pw");
  EXPECT_EQ(server.logins[0].userIp, "10.1.2.3");
  connection.Logout();
  ASSERT_EQ(server.logouts.size(), 1u);
  EXPECT_EQ(server.logouts[0], std::make_pair(std::string("127.0.0.9"), 42));

  // A refused login is kept as the link number all the same.
  server.loginResult = -5005;
  EXPECT_EQ(connection.Login("127.0.0.9", "teacher", "bad", "10.1.2.3"), -5005);
  connection.Logout();
  EXPECT_EQ(server.logouts.back().second, -5005);
}

// 300 bytes go in and 255 reach the server, for both the host and the visitor address; the user
// name and password are not checked for cutting here.
TEST(Connection, LongAddressesAreCutTo255Bytes) {
  FakeTesslink server;
  Connection connection(server);
  const std::string longText(300, '9');
  connection.Login(longText, "u", "p", longText);
  EXPECT_EQ(server.logins[0].server, std::string(255, '9'));
  EXPECT_EQ(server.logins[0].userIp, std::string(255, '9'));
}

// Before any login the kept host is empty and the kept link number is -1.
TEST(Connection, LogoutBeforeLoginSendsEmptyHostAndNoLink) {
  FakeTesslink server;
  Connection connection(server);
  connection.Logout();
  EXPECT_EQ(server.logouts.at(0), std::make_pair(std::string(), -1));
}

// Before any GetLibInfo, the kept library record reads as zero: text keys give "" and number keys
// give "0". GetLibInfo takes no host, so the recorded server shows it reuses the host GetLibCount
// was given. "LibName" finding the value set in libname shows that keys match without regard to
// case.
TEST(Connection, LibraryInfoUsesTheHostOfAnEarlierCall) {
  FakeTesslink server;
  Connection connection(server);
  EXPECT_EQ(connection.GetLibInfoValue("libname"), "");
  EXPECT_EQ(connection.GetLibInfoValue("recNum"), "0");
  server.libCount = 2;
  EXPECT_EQ(connection.GetLibCount("127.0.0.8"), 2);
  std::strcpy(server.libInfo.libname, "media");
  server.libInfo.recNum = 17;
  EXPECT_EQ(connection.GetLibInfo(1), 0);
  EXPECT_EQ(server.servers.back(), "127.0.0.8");
  EXPECT_EQ(connection.GetLibInfoValue("LibName"), "media");
  EXPECT_EQ(connection.GetLibInfoValue("recNum"), "17");
}

// Numeric fields come back as decimal text, so the id -3 reads as "-3".
TEST(Connection, UserInfoIsKeptForItsKeys) {
  FakeTesslink server;
  server.users["pupil"] = User(-3, "pupil");
  Connection connection(server);
  EXPECT_EQ(connection.GetUserInfo("127.0.0.8", "pupil"), 0);
  EXPECT_EQ(connection.GetUserInfoValue("UserID"), "-3");
  EXPECT_EQ(connection.GetUserInfoValue("username"), "pupil");
  // A failed look-up leaves the kept record as it was.
  EXPECT_EQ(connection.GetUserInfo("127.0.0.8", "nobody"), -1);
  EXPECT_EQ(connection.GetUserInfoValue("UserName"), "pupil");
}

// Each right's name is followed by one space, so two names give "A B ". The rights call reaches
// the server with its own host, not the host of the earlier GetUserInfo. A user with no rights and
// an unknown user both give an empty list.
TEST(Connection, RightsListEndsEveryNameWithASpace) {
  FakeTesslink server;
  server.users["pupil"] = User(5, "pupil");
  server.users["guest"] = User(6, "guest");
  server.rights[5] = {"A", "B"};
  Connection connection(server);
  connection.GetUserInfo("127.0.0.8", "guest");
  EXPECT_EQ(connection.GetUserRight("127.0.0.7", "pupil"), "A B ");
  EXPECT_EQ(server.servers.back(), "127.0.0.7");
  // The kept user record is not touched by the rights list.
  EXPECT_EQ(connection.GetUserInfoValue("UserName"), "guest");
  EXPECT_EQ(connection.GetUserRight("127.0.0.7", "guest"), "");
  EXPECT_EQ(connection.GetUserRight("127.0.0.7", "nobody"), "");
}

// Each name and its space take 100 bytes. 102 names fill 10200 bytes, and a 103rd would reach
// 10300, past 10240. So the list holds 102 names, yet 103 requests show the name that does not fit
// is still fetched before it is left out.
TEST(Connection, RightsListStopsAt10240Bytes) {
  FakeTesslink server;
  server.users["pupil"] = User(5, "pupil");
  // 200 names of 99 bytes: 20000 bytes with their spaces, more than the list holds.
  server.rights[5] = std::vector<std::string>(200, std::string(99, 'r'));
  Connection connection(server);
  const std::string rights = connection.GetUserRight("127.0.0.7", "pupil");
  EXPECT_EQ(rights.size(), 102u * 100);
  EXPECT_EQ(rights.substr(0, 100), std::string(99, 'r') + " ");
  EXPECT_EQ(server.rightInfoRequests, 103);
}

// Language 1 is used at first and for the unknown language 3, while 2 picks the other set. The
// empty servers list shows that no message needs a call to the server.
TEST(Connection, ErrorMessagesFollowTheLanguage) {
  FakeTesslink server;
  Connection connection(server);
  EXPECT_EQ(connection.ErrorMessageE(-5005), ErrorMessageBytes(-5005, 1));
  EXPECT_EQ(connection.ErrorMessage(0), ErrorPageBytes(0, 1));
  connection.SetLanguage(2);
  EXPECT_EQ(connection.ErrorMessageE(-5005), ErrorMessageBytes(-5005, 2));
  EXPECT_EQ(connection.ErrorMessage(-7001), ErrorPageBytes(-7001, 2));
  connection.SetLanguage(3);
  EXPECT_EQ(connection.ErrorMessageE(-5005), ErrorMessageBytes(-5005, 1));
  EXPECT_TRUE(server.servers.empty());
}

}  // namespace
}  // namespace pelloq
