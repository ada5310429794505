// Logins: link ids, every refusal code, limits, idle expiry, and who is logged in.
#include "servers/dbserver/tests/core_fixture.h"

namespace dbserver::testing {
namespace {

using LoginTest = CoreTest;

// Two admin logins must get different positive ids; logging out one of them drops the live count
// from 2 to 1 and turns its validity flag from 1 to 0.
TEST_F(LoginTest, AcceptedLoginsGetDistinctLiveLinkIds) {
  const int32_t first = LoginAdmin();
  const int32_t second = LoginAdmin();
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  // kIsLinkIdValid replies with a single flag byte instead of a result word, so the whole body is
  // compared.
  EXPECT_EQ(Send(RequestCode::kIsLinkIdValid, first).body, std::string("\1", 1));
  EXPECT_EQ(Word(RequestCode::kGetCurLinkNum), 2);
  EXPECT_EQ(Word(RequestCode::kLogout, first), 0);
  EXPECT_EQ(Send(RequestCode::kIsLinkIdValid, first).body, std::string("\0", 1));
  EXPECT_EQ(Word(RequestCode::kGetCurLinkNum), 1);
}

// Each row logs in with one fault and expects that fault's refusal code.
TEST_F(LoginTest, RefusalsCarryTheirCodes) {
  const struct {
    const char* name;
    const char* user;
    const char* password;
    const char* userIp;
    int32_t expected;
  } rows[] = {
      {"unknown user", "nobody", kUserPassword, "127.0.0.1", kNoSuchUser},
      {"wrong password", "admin", "wrong", "127.0.0.1", kWrongPassword},
      {"password case matters", "teacher", "PW", "127.0.0.1", kWrongPassword},
      {"stopped account", "guest", kUserPassword, "127.0.0.1", kUserStopped},
      {"expired account", "graduate", kUserPassword, "127.0.0.1", kUserExpired},
      {"address outside the account's list", "student", kUserPassword, "8.8.8.8", kAddressRefused},
      {"address that is no address", "student", kUserPassword, "localhost", kAddressRefused},
      {"empty address", "student", kUserPassword, "", kAddressRefused},
  };
  // SCOPED_TRACE labels any failure with the row's name, so a failing case can be told apart
  // inside the loop.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Login(row.user, row.password, row.userIp), row.expected);
  }
  EXPECT_GT(Login("student", kUserPassword, "192.168.3.4"), 0) << "inside 192.168.0.0/16";
  EXPECT_GT(Login("teacher", kUserPassword, "8.8.8.8"), 0) << "no address check for teacher";
  // Only the two accepted logins hold links; none of the eight refused attempts left a link
  // behind.
  EXPECT_EQ(Word(RequestCode::kGetCurLinkNum), 2);
}

// The fake clock is set before each login, so the account's validity window is judged by that
// time. Both the first and the last day of the window are accepted, so the window includes both
// ends.
TEST_F(LoginTest, ValidityDatesFollowTheClock) {
  // graduate is valid from 1998-09-01 to 2001-07-31.
  const struct {
    int64_t now;
    int32_t expected;
  } rows[] = {
      {904435200 + 43200 /* 1998-08-30 noon UTC */, kUserExpired},
      {904608000 + 43200 /* 1998-09-01 */, 1},
      {996537600 + 43200 /* 2001-07-31 */, 1},
      {996710400 + 43200 /* 2001-08-02 */, kUserExpired},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.now);
    m_clock.Set(row.now);
    const int32_t result = Login("graduate", kUserPassword);
    // An accepted row stores 1 only as a marker, because the real link id is not known in advance;
    // such rows accept any positive id.
    if (row.expected > 0) {
      EXPECT_GT(result, 0);
    } else {
      EXPECT_EQ(result, row.expected);
    }
  }
}

// The per-user limit of 3 is filled, and a freed slot can be reused. The system limit is then
// lowered to 4 while three student links are live, so one more login fits and the next is refused
// for any user.
TEST_F(LoginTest, PerUserAndSystemLoginLimits) {
  // student may hold 3 logins at once.
  std::vector<int32_t> links;
  for (int i = 0; i < 3; ++i) links.push_back(Login("student", kUserPassword));
  for (const int32_t link : links) ASSERT_GT(link, 0);
  EXPECT_EQ(Login("student", kUserPassword), kUserLoginsFull);
  // The user is chosen by an id in the body, not by a link, so link 0 is passed.
  EXPECT_EQ(Word(RequestCode::kGetUserCurLoginNum, 0, Body().I32(3)), 3);
  EXPECT_EQ(Word(RequestCode::kLogout, links[0]), 0);
  EXPECT_GT(Login("student", kUserPassword), 0) << "a freed login can be taken again";

  // kSetMaxLinkNum answers with one flag byte, not a result word.
  EXPECT_EQ(Send(RequestCode::kSetMaxLinkNum, 0, Body().I32(4)).body, std::string("\1", 1));
  EXPECT_EQ(Word(RequestCode::kGetMaxLinkNum), 4);
  EXPECT_GT(LoginAdmin(), 0);
  EXPECT_EQ(LoginAdmin(), kSystemLoginsFull);
  EXPECT_EQ(Login("teacher", kUserPassword), kSystemLoginsFull);
}

// Three 700 s steps make 2100 s in all. busy is used every 700 s, which is under the 1200 s limit,
// so it stays alive. idle passes 1200 s and expires.
TEST_F(LoginTest, IdleLoginsExpireAndSayIt) {
  const int32_t idle = LoginAdmin();
  const int32_t busy = LoginAdmin();
  // The default idle time-out is 1200 s; requests on a login keep it alive.
  for (int i = 0; i < 3; ++i) {
    m_clock.Advance(700);
    EXPECT_EQ(Word(RequestCode::kGetUserRightType, busy), kRightTypeAll);
  }
  // An expired login answers kLinkExpired, not kBadLinkId. The following checks show it is then
  // gone: its flag is 0 and only one link is live.
  EXPECT_EQ(Word(RequestCode::kGetUserRightType, idle), kLinkExpired);
  EXPECT_EQ(DoSql(idle, "SELECT 1").Word(), kLinkExpired)
      << "still told apart from an unknown link";
  EXPECT_EQ(Send(RequestCode::kIsLinkIdValid, idle).body, std::string("\0", 1));
  EXPECT_EQ(Word(RequestCode::kGetCurLinkNum), 1);
  // 12345 was never issued, so it gets kBadLinkId, the code for an unknown link.
  EXPECT_EQ(Word(RequestCode::kLogout, 12345), kBadLinkId);
  EXPECT_EQ(DoSql(12345, "SELECT 1").Word(), kBadLinkId);
}

// idle has been quiet for 100 s, which is fine under 1200 s when admin logs in. It is over the new
// 60 s limit, and it must be found expired although the clock stays in the same second.
TEST_F(LoginTest, ShorterIdleTimeOutAppliesWithinTheSameSecond) {
  const int32_t idle = LoginAdmin();
  m_clock.Advance(100);
  const int32_t admin = LoginAdmin();  // this second's expiry check: 100 s idle of 1200 is fine
  // Both words of the body are set to 60 s, so whichever of them is the login idle limit, idle's
  // 100 s exceeds it.
  ASSERT_EQ(Send(RequestCode::kSetTimeOut, admin, Body().I32(60).I32(60)).body,
            std::string("\1", 1));
  EXPECT_EQ(Send(RequestCode::kIsLinkIdValid, idle).body, std::string("\0", 1))
      << "the clock has not moved, but the time-out has";
  EXPECT_EQ(Send(RequestCode::kIsLinkIdValid, admin).body, std::string("\1", 1));
}

// The same checks run for kLogout and kKickOutUser. Ending the login must also end its open query:
// user 1's concurrent count goes from 1 to 0, and the query's id then fails with kBadLinkId.
// Ending the login a second time is refused as well.
TEST_F(LoginTest, LogoutAndKickOutEndTheLoginAndItsQueries) {
  for (const RequestCode ending : {RequestCode::kLogout, RequestCode::kKickOutUser}) {
    SCOPED_TRACE(static_cast<int32_t>(ending));
    const int32_t link = LoginAdmin();
    const Reply query = DoSql(link, "SELECT id FROM materials");
    // For a select, DoSQL's result word is the record count, and materials holds 8 records.
    ASSERT_EQ(query.Word(), 8);
    EXPECT_EQ(Word(RequestCode::kGetUserCurConcurrentNum, 0, Body().I32(1)), 1);
    EXPECT_EQ(Word(ending, link), 0);
    EXPECT_EQ(Word(RequestCode::kGetUserCurConcurrentNum, 0, Body().I32(1)), 0);
    int32_t result = 0;
    // The QueryIdRecord sits at offset 4, right after the result word.
    Fetch(link, query.Record<QueryIdRecord>(4), {0}, 0, 1, &result);
    EXPECT_EQ(result, kBadLinkId);
    EXPECT_EQ(Word(ending, link), kBadLinkId);
  }
}

TEST_F(LoginTest, GetUserInfoDescribesTheLogin) {
  const int32_t link = Login("teacher", kUserPassword, "10.1.2.3");
  m_clock.Advance(30);
  // This query only gives the login an open query and a later activity time; its reply is not
  // checked.
  DoSql(link, "SELECT title FROM materials");
  const Reply reply = Send(RequestCode::kGetUserInfo, link);
  EXPECT_EQ(reply.Word(), 0);
  ASSERT_EQ(reply.body.size(), 4 + sizeof(LinkUserRecord));
  const auto record = reply.Record<LinkUserRecord>(4);
  EXPECT_EQ(record.linkId, link);
  EXPECT_EQ(record.userId, 2);
  EXPECT_EQ(FieldText(record.userName), "teacher");
  EXPECT_EQ(FieldText(record.userIp), "10.1.2.3");
  EXPECT_EQ(record.loginTime, kTestEpoch);
  EXPECT_EQ(record.lastActive, kTestEpoch + 30);
  EXPECT_EQ(record.openQueries, 1);
  EXPECT_EQ(record.requestCount, 2);
  EXPECT_EQ(record.userType, kUserTeacher);

  // For an unknown link the reply keeps the same layout: the result word, then a record of zeros.
  const Reply refused = Send(RequestCode::kGetUserInfo, 999);
  EXPECT_EQ(refused.Word(), kBadLinkId);
  // 72 is the record size assumed here, the same stride that the bulk listing test steps by.
  EXPECT_EQ(refused.body, Body().I32(kBadLinkId).Bytes(std::string(72, '\0')).Data())
      << "a zero record follows";
}

// User 2 with two logins shows as online. User 3 is a known user who is not logged in, so it gets
// 0. User 77 is unknown and gets kNoSuchUser.
TEST_F(LoginTest, OnlineQueriesNameTheUser) {
  Login("teacher", kUserPassword);
  Login("teacher", kUserPassword);
  EXPECT_EQ(Word(RequestCode::kIsUserOnLine, 0, Body().I32(2)), 1);
  EXPECT_EQ(Word(RequestCode::kIsUserOnLine, 0, Body().I32(3)), 0);
  EXPECT_EQ(Word(RequestCode::kIsUserOnLine, 0, Body().I32(77)), kNoSuchUser);
  EXPECT_EQ(Word(RequestCode::kGetUserCurLoginNum, 0, Body().I32(2)), 2);
  // The same count request from kRemotePeer is refused with kNoQueryRight.
  EXPECT_EQ(Word(RequestCode::kGetUserCurLoginNum, 0, Body().I32(2), kRemotePeer), kNoQueryRight);
}

// The 1 s step gives the two logins different login times, so oldest-first order can be seen. The
// body word caps how many records come back: 1 gives one record and 0 gives none.
TEST_F(LoginTest, BulkGetUserInfoListsLoginsOldestFirst) {
  const int32_t first = LoginAdmin();
  m_clock.Advance(1);
  const int32_t second = Login("teacher", kUserPassword, "10.0.0.9");
  const Reply all = Send(RequestCode::kBulkGetUserInfo, 0, Body().I32(10));
  ASSERT_EQ(all.Word(), 2);
  ASSERT_EQ(all.body.size(), 4 + 2 * sizeof(LinkUserRecord));
  EXPECT_EQ(all.Record<LinkUserRecord>(4).linkId, first);
  // Records follow the result word back to back, 72 bytes each.
  EXPECT_EQ(all.Record<LinkUserRecord>(4 + 72).linkId, second);
  EXPECT_EQ(FieldText(all.Record<LinkUserRecord>(4 + 72).userIp), "10.0.0.9");

  const Reply one = Send(RequestCode::kBulkGetUserInfo, 0, Body().I32(1));
  EXPECT_EQ(one.Word(), 1);
  EXPECT_EQ(one.body.size(), 4 + sizeof(LinkUserRecord));
  EXPECT_EQ(Word(RequestCode::kBulkGetUserInfo, 0, Body().I32(0)), 0);
  EXPECT_EQ(Word(RequestCode::kBulkGetUserInfo, 0, Body().I32(10), kRemotePeer), kNoQueryRight);
}

// The reply holds the right-type word, then the text's byte length at offset 4, then the GB2312
// text from offset 8.
TEST_F(LoginTest, RightTypeTextIsGb2312) {
  const Reply admin = Send(RequestCode::kGetUserRightType, LoginAdmin());
  EXPECT_EQ(admin.Word(), kRightTypeAll);
  EXPECT_EQ(admin.Word(4), static_cast<int32_t>(Gb("全部权限").size()));
  EXPECT_EQ(admin.body.substr(8), Gb("全部权限"));
  const Reply teacher = Send(RequestCode::kGetUserRightType, Login("teacher", kUserPassword));
  EXPECT_EQ(teacher.Word(), kRightTypeGranted);
  EXPECT_EQ(teacher.body.substr(8), Gb("一般权限"));
}

// A pause sent from kRemotePeer is refused with flag 0, and the next DoSQL shows the server still
// runs. While paused, logins and queries get kServerPaused but kGetCurLinkNum still answers.
// Resuming restores both.
TEST_F(LoginTest, PausedServerRefusesNewWork) {
  const int32_t link = LoginAdmin();
  EXPECT_EQ(Send(RequestCode::kSetServerPause, 0, {}, kRemotePeer).body, std::string("\0", 1))
      << "only trusted peers pause the server";
  EXPECT_EQ(DoSql(link, "SELECT 1").Word(), 1);
  EXPECT_EQ(Send(RequestCode::kSetServerPause).body, std::string("\1", 1));
  EXPECT_EQ(LoginAdmin(), kServerPaused);
  EXPECT_EQ(DoSql(link, "SELECT 1").Word(), kServerPaused);
  EXPECT_EQ(Word(RequestCode::kGetCurLinkNum), 1) << "administration goes on";
  EXPECT_EQ(Send(RequestCode::kSetServerResume).body, std::string("\1", 1));
  EXPECT_EQ(DoSql(link, "SELECT 1").Word(), 1);
  EXPECT_GT(LoginAdmin(), 0);
}

// Guessing passwords: failures are counted per visitor address and per user, and a throttled
// login is refused with "登录失败" even with the right password, without checking it.
class LoginGuessingTest : public CoreTest {
 protected:
  // The fixture rebuilds m_core with a password checker that counts its calls in m_checks, so a
  // test can see whether a login reached the check. The new core replaces the one made by the base
  // constructor.
  LoginGuessingTest() {
    CoreSettings settings = Settings(m_dir.Path());
    settings.checkPassword = [this](std::string_view password, std::string_view stored) {
      ++m_checks;
      return VerifyPassword(password, stored);
    };
    m_core = std::make_unique<ServerCore>(settings, m_clock, m_random);
  }
  int m_checks = 0;
};

TEST_F(LoginGuessingTest, FailuresFromOneAddressStopItUntilTheWindowPasses) {
  const ThrottleLimits limits;
  for (int i = 0; i < limits.failuresPerAddress; ++i)
    ASSERT_EQ(Login("teacher", "guess" + std::to_string(i), "10.0.0.1"), kWrongPassword) << i;
  const int checks = m_checks;
  EXPECT_EQ(Login("teacher", kUserPassword, "10.0.0.1"), kLoginFailed);
  EXPECT_EQ(Login("admin", kAdminPassword, "10.0.0.1"), kLoginFailed);
  EXPECT_EQ(m_checks, checks) << "a throttled login costs no password check";
  // Another visitor of the same web server, and the same visitor through another peer, go on.
  EXPECT_GT(Login("teacher", kUserPassword, "10.0.0.2"), 0);
  // The raw login body is the name in 16 bytes, the password in 8 and the visitor address in 16,
  // sent from peer 0x7f000002.
  EXPECT_GT(
      Word(RequestCode::kLogin, 0,
           Body().Text("teacher", 16).Text(kUserPassword, 8).Text("10.0.0.1", 16), 0x7f000002),
      0);
  // Advancing by exactly windowSeconds is enough for the earlier failures to stop counting.
  m_clock.Advance(limits.windowSeconds);
  EXPECT_GT(Login("teacher", kUserPassword, "10.0.0.1"), 0);
}

// The wrong guesses each come from a different 10.0.1.x address and all aim at teacher, so teacher
// is throttled even from a fresh address, while student can still log in.
TEST_F(LoginGuessingTest, FailuresAtOneUserFromManyAddressesStopThatUser) {
  const ThrottleLimits limits;
  for (int i = 0; i < limits.failuresPerUser; ++i)
    ASSERT_EQ(Login("teacher", "guess", "10.0.1." + std::to_string(i)), kWrongPassword);
  EXPECT_EQ(Login("teacher", kUserPassword, "10.0.2.1"), kLoginFailed);
  EXPECT_GT(Login("student", kUserPassword, "192.168.2.1"), 0);
}

// Every outcome must call the checker exactly once: a right or wrong password, an unknown user and
// a stopped account.
TEST_F(LoginGuessingTest, UnknownAndKnownUsersCostOnePasswordCheckEach) {
  const struct {
    const char* name;
    const char* user;
    const char* password;
    int32_t expected;  // 1: a link id
  } rows[] = {
      {"right password", "teacher", kUserPassword, 1},
      {"wrong password", "teacher", "wrong", kWrongPassword},
      {"unknown user", "nobody", "wrong", kNoSuchUser},
      {"unknown user with a known password", "nobody", kUserPassword, kNoSuchUser},
      {"stopped account", "guest", kUserPassword, kUserStopped},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int checks = m_checks;
    const int32_t result = Login(row.user, row.password);
    // A positive link id is folded to 1 to match the table's marker.
    EXPECT_EQ(result > 0 ? 1 : result, row.expected);
    EXPECT_EQ(m_checks, checks + 1);
  }
}

}  // namespace
}  // namespace dbserver::testing
