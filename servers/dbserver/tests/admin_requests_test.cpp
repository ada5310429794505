// Server administration: limits, the log file and who may read it, the server's own account,
// settings that outlive a restart.
#include "servers/dbserver/tests/core_fixture.h"

#include "testing/temp_dir.h"

namespace dbserver::testing {
namespace {

using AdminTest = CoreTest;

// The same check runs for both limits. The default reads 1000. Zero, a negative value, and a valid
// value sent from kRemotePeer are each answered with a single 0 byte and leave the limit at 1000.
// Only the same request from the default peer is answered with a 1 byte, and 7 then reads back.
TEST_F(AdminTest, LimitSettersCheckTheirValueAndSender) {
  const struct {
    RequestCode set;
    RequestCode get;
  } rows[] = {{RequestCode::kSetMaxLinkNum, RequestCode::kGetMaxLinkNum},
              {RequestCode::kSetMaxConcurrentNum, RequestCode::kGetMaxConcurrentNum}};
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int32_t>(row.set));
    EXPECT_EQ(Word(row.get), 1000);
    EXPECT_EQ(Send(row.set, 0, Body().I32(0)).body, std::string("\0", 1));
    EXPECT_EQ(Send(row.set, 0, Body().I32(-5)).body, std::string("\0", 1));
    EXPECT_EQ(Send(row.set, 0, Body().I32(7), kRemotePeer).body, std::string("\0", 1));
    EXPECT_EQ(Word(row.get), 1000);
    EXPECT_EQ(Send(row.set, 0, Body().I32(7)).body, std::string("\1", 1));
    EXPECT_EQ(Word(row.get), 7);
  }
}

TEST_F(AdminTest, OnlyAnAdministratorSetsTheTimeOuts) {
  // The reply is three words. The set below carries two, which come back as the second and third
  // words, while the first stays 0.
  const Reply defaults = Send(RequestCode::kGetTimeOut);
  EXPECT_EQ(defaults.body, Body().I32(0).I32(1200).I32(600).Data());
  const int32_t teacher = Login("teacher", kUserPassword);
  // A logged-in link without administrator rights is refused with a 0 byte. So is the
  // administrator when the first value is zero.
  EXPECT_EQ(Send(RequestCode::kSetTimeOut, teacher, Body().I32(10).I32(10)).body,
            std::string("\0", 1));
  const int32_t admin = LoginAdmin();
  EXPECT_EQ(Send(RequestCode::kSetTimeOut, admin, Body().I32(0).I32(10)).body,
            std::string("\0", 1));
  EXPECT_EQ(Send(RequestCode::kSetTimeOut, admin, Body().I32(60).I32(30)).body,
            std::string("\1", 1));
  EXPECT_EQ(Send(RequestCode::kGetTimeOut).body, Body().I32(0).I32(60).I32(30).Data());
  // The fake clock moves past the new 60-second link time-out. The teacher's link was opened
  // before the change, yet it now reports kLinkExpired.
  m_clock.Advance(61);
  EXPECT_EQ(Word(RequestCode::kGetUserRightType, teacher), kLinkExpired)
      << "the new time-out applies";
}

TEST_F(AdminTest, LogLinesAreReadBackAndHoldNoPassword) {
  const int32_t link = LoginAdmin();
  // The failed login puts a second line in the log and gives a failure result to look for below.
  Login("teacher", "wrong");
  // An empty 256-byte name selects the server's current log file.
  const int32_t lines = Word(RequestCode::kGetServerLogFileLineCount, 0, Body().Text("", 256));
  ASSERT_GE(lines, 2);
  const auto line = [&](int32_t n) {
    return Send(RequestCode::kGetServerLogFileLine, 0, Body().Text("", 256).I32(n)).body;
  };
  EXPECT_EQ(line(0), "2024-03-01 12:00:00 127.0.0.1 Login link=0 result=" + std::to_string(link) +
                         " user=admin ip=127.0.0.1");
  // The file is read straight from disk to check that no line anywhere holds the admin password.
  // It also checks that the failed login is written with result -5005.
  const std::string text = testing_support::ReadFileBytes(m_dir / "dbserver.log");
  EXPECT_EQ(text.find(kAdminPassword), std::string::npos);
  EXPECT_NE(text.find("result=-5005 user=teacher"), std::string::npos);
  EXPECT_EQ(line(lines + 5), "") << "no such line: an empty body";

  // While logging is off, the status reads 0. A fresh administrator login then adds no line, so
  // the count stays frozen.
  EXPECT_EQ(Send(RequestCode::kSetServerLogOff).body, std::string("\1", 1));
  EXPECT_EQ(Send(RequestCode::kGetServerLogStatus).body, std::string("\0", 1));
  const int32_t frozen = Word(RequestCode::kGetServerLogFileLineCount, 0, Body().Text("", 256));
  LoginAdmin();
  EXPECT_EQ(Word(RequestCode::kGetServerLogFileLineCount, 0, Body().Text("", 256)), frozen);
  EXPECT_EQ(Send(RequestCode::kSetServerLogOn).body, std::string("\1", 1));
}

// Only a plain file name ending in .log, inside the log folder, can be read. Names with a path,
// dot-dot or backslash, another extension, a bare ".log" or an absent file give kNotFound for the
// count and an empty body for a line.
TEST_F(AdminTest, OnlyLogFilesOfTheLogFolderCanBeNamed) {
  testing_support::WriteFileBytes(m_dir / "old.log", "one\ntwo\n");
  testing_support::WriteFileBytes(m_dir / "notes.txt", "secret\n");
  EXPECT_EQ(Word(RequestCode::kGetServerLogFileLineCount, 0, Body().Text("old.log", 256)), 2);
  EXPECT_EQ(Send(RequestCode::kGetServerLogFileLine, 0, Body().Text("old.log", 256).I32(1)).body,
            "two");
  for (const char* name : {"notes.txt", "../old.log", "/etc/passwd", "sub/old.log", "..\\old.log",
                           ".log", "missing.log"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Word(RequestCode::kGetServerLogFileLineCount, 0, Body().Text(name, 256)), kNotFound);
    EXPECT_EQ(Send(RequestCode::kGetServerLogFileLine, 0, Body().Text(name, 256).I32(0)).body, "");
  }
  // From kRemotePeer even a valid name is refused: the count gives kNoQueryRight and a line gives
  // an empty body.
  EXPECT_EQ(
      Word(RequestCode::kGetServerLogFileLineCount, 0, Body().Text("old.log", 256), kRemotePeer),
      kNoQueryRight);
  EXPECT_EQ(
      Send(RequestCode::kGetServerLogFileLine, 0, Body().Text("old.log", 256).I32(0), kRemotePeer)
          .body,
      "");
}

TEST_F(AdminTest, ServerAccountNameIsKeptAndPasswordNeverGivenOut) {
  // An account body is a 20-byte name followed by a 20-byte password. The get replies carry a
  // 128-byte field.
  const auto account = [](std::string_view name, std::string_view password) {
    return Body().Text(name, 20).Text(password, 20);
  };
  EXPECT_EQ(Send(RequestCode::kGetServerUsername, 0, account("", " ")).body,
            Body().Text("qelda", 128).Data());
  EXPECT_EQ(Word(RequestCode::kSetServerUsername, 0, account("librarian", " ")), 0);
  EXPECT_EQ(Send(RequestCode::kGetServerUsername, 0, account("", " ")).body,
            Body().Text("librarian", 128).Data());
  // A remote peer cannot rename the account. Its get returns 128 zero bytes instead of the name.
  EXPECT_EQ(Word(RequestCode::kSetServerUsername, 0, account("x", " "), kRemotePeer),
            kNoModifyRight);
  EXPECT_EQ(Send(RequestCode::kGetServerUsername, 0, account("", " "), kRemotePeer).body,
            std::string(128, '\0'));
  // An empty password is refused with kBadArgument. A set password is stored, but the get returns
  // 128 zero bytes.
  EXPECT_EQ(Word(RequestCode::kSetServerPassword, 0, account(" ", "")), kBadArgument);
  EXPECT_EQ(Word(RequestCode::kSetServerPassword, 0, account(" ", "topsecret")), 0);
  EXPECT_EQ(Send(RequestCode::kGetServerPassword, 0, account(" ", "")).body,
            std::string(128, '\0'));
}

// Two cores open the same database file one after the other. The first is destroyed at the end of
// its block before the second opens the file.
TEST(AdminFile, SettingsAndAccountsOutliveARestartAndPasswordsAreHashed) {
  testing_support::TempDir dir;
  FakeClock clock;
  SeededRandom random;
  CoreSettings settings = CoreTest::Settings(dir.Path());
  settings.databasePath = dir / "library.db";
  {
    ServerCore core(settings, clock, random);
    EXPECT_EQ(core.Handle(static_cast<int32_t>(RequestCode::kSetMaxLinkNum), 0, Body().I32(33),
                          kLocalPeer),
              std::string("\1", 1));
  }
  // The second core must not seed again. The first admin password still logs in, and the user
  // count stays at 5.
  settings.seed.adminPassword = "other";  // seeds only a new database
  ServerCore core(settings, clock, random);
  EXPECT_EQ(core.Handle(static_cast<int32_t>(RequestCode::kGetMaxLinkNum), 0, "", kLocalPeer),
            Body().I32(33).Data());
  // The login body is a 16-byte name, an 8-byte password and a 16-byte user ip, as CoreTest::Login
  // builds it.
  const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("", 16);
  const std::optional<std::string> reply =
      core.Handle(static_cast<int32_t>(RequestCode::kLogin), 0, login, kLocalPeer);
  ASSERT_TRUE(reply);
  EXPECT_GT(Reply{*reply}.Word(), 0) << "the first password still holds";
  EXPECT_EQ(core.Handle(static_cast<int32_t>(RequestCode::kSystemGetUserCount), 0, "", kLocalPeer),
            Body().I32(5).Data())
      << "not seeded twice";

  // The stored hashes are read directly from srv_users. rfind at position 0 checks for the prefix.
  // No hash may contain the plain password or "$pw$".
  SqliteDb db(dir / "library.db");
  SqliteStatement stmt = db.Prepare("SELECT name, password_hash FROM srv_users");
  int users = 0;
  while (stmt.Step()) {
    ++users;
    const std::string stored = stmt.Text(1);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stmt.Text(0);
    EXPECT_EQ(stored.find(kAdminPassword), std::string::npos);
    EXPECT_EQ(stored.find("$pw$"), std::string::npos);
  }
  EXPECT_EQ(users, 5);
}

// An installed server starts without the demo: nothing is seeded until the administrator's
// password is given, then the administrator alone.
TEST(AdminFile, WithoutTheDemoOnlyAGivenAdministratorIsSeeded) {
  testing_support::TempDir dir;
  FakeClock clock;
  SeededRandom random;
  CoreSettings settings = CoreTest::Settings(dir.Path());
  settings.databasePath = dir / "library.db";
  settings.seed.demo = false;
  settings.seed.adminPassword.clear();
  // A missing reply, meaning a malformed request, becomes INT32_MIN, so it fails the equality
  // checks instead of throwing from an empty optional.
  const auto word = [&](ServerCore& core, RequestCode code, const std::string& body) {
    const std::optional<std::string> reply =
        core.Handle(static_cast<int32_t>(code), 0, body, kLocalPeer);
    return reply ? Reply{*reply}.Word() : INT32_MIN;
  };
  const std::string adminLogin = Body().Text("admin", 16).Text("first", 8).Text("", 16);
  {
    ServerCore core(settings, clock, random);
    // With the demo off and no admin password, the new database has no user and no library. The
    // administrator's login then gets -5004.
    EXPECT_FALSE(core.HasAccounts());
    EXPECT_EQ(word(core, RequestCode::kSystemGetUserCount, ""), 0);
    EXPECT_EQ(word(core, RequestCode::kGetLibCount, ""), 0) << "no sample library";
    EXPECT_EQ(word(core, RequestCode::kLogin, adminLogin), -5004);
  }
  // Giving the password on the next start seeds exactly one user, the administrator, and still no
  // library.
  settings.seed.adminPassword = "first";
  {
    ServerCore core(settings, clock, random);
    EXPECT_TRUE(core.HasAccounts());
    EXPECT_EQ(word(core, RequestCode::kSystemGetUserCount, ""), 1);
    EXPECT_EQ(word(core, RequestCode::kGetLibCount, ""), 0);
    EXPECT_GT(word(core, RequestCode::kLogin, adminLogin), 0);
  }
  settings.seed.adminPassword.clear();  // taken away again: the administrator stays
  ServerCore core(settings, clock, random);
  EXPECT_GT(word(core, RequestCode::kLogin, adminLogin), 0);
}

}  // namespace
}  // namespace dbserver::testing
