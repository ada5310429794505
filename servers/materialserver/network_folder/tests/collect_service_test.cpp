// The network folder page without HTTP: parameter checks, login, address-bound folder requests.
#include "servers/materialserver/network_folder/collect_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/core/code_page.h"
#include "servers/materialserver/tests/fixed_random.h"

namespace materialserver {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Params = std::multimap<std::string, std::string>;

// Two loopback addresses act as two different clients.
constexpr const char* kHome = "127.0.0.5";
constexpr const char* kElsewhere = "127.0.0.6";

// Dereferences without checking, so it is only used on texts the ANSI code page can hold.
std::string Ansi(const std::string& utf8) { return *platform::Utf8ToAnsi(utf8); }

class CollectServiceTest : public ::testing::Test {
 protected:
  // Builds this tree: the root holds 语文 and 空, 古诗 sits under 语文 and holds one material, and 空
  // stays empty.
  CollectServiceTest() {
    m_store.AddUser("teacher", "s3cret", m_random);
    m_store.AddFolder("teacher", std::nullopt, "语文");
    m_store.AddFolder("teacher", "语文", "古诗");
    m_store.AddFolder("teacher", std::nullopt, "空");
    m_store.AddMaterial("teacher", "古诗", "静夜思", "/materials/jingyesi.pkg");
  }
  // This host string is the one that appears in material URLs in the replies.
  CollectReply Ask(const Params& params, const char* address = kHome) {
    return m_service.Answer(params, address, "127.0.0.5:8080");
  }
  CollectReply Login(const char* address = kHome) {
    return Ask({{"Username", "teacher"}, {"Password", "s3cret"}}, address);
  }
  CollectReply Folder(const std::string& utf8Name, const char* address = kHome) {
    // The folder name is sent in ANSI, as the viewer sends it. A row below shows that UTF-8 bytes
    // do not find the folder.
    return Ask({{"Username", "teacher"}, {"dirname", Ansi(utf8Name)}}, address);
  }

  // Every password check goes through here: counted, and held while m_holdChecks is set.
  bool Check(std::string_view password, std::string_view stored) {
    // Counted before the wait, so a check that is being held already shows in m_checks.
    ++m_checks;
    std::unique_lock lock(m_holdMutex);
    // notify_all wakes WaitForChecksInside, which is waiting for this count to rise.
    m_checksWaiting++;
    m_holdChanged.notify_all();
    m_holdChanged.wait(lock, [this] { return !m_holdChecks; });
    m_checksWaiting--;
    return server_support::VerifyPassword(password, stored);
  }

  void HoldChecks(bool hold) {
    {
      const std::lock_guard lock(m_holdMutex);
      m_holdChecks = hold;
    }
    m_holdChanged.notify_all();
  }
  // Lets held checks go when the test leaves, also through a failed assertion (declare it after
  // the futures that wait for them).
  struct Release {
    CollectServiceTest& test;
    ~Release() { test.HoldChecks(false); }
  };
  // The 30-second limit makes a test fail through its ASSERT instead of hanging when a check never
  // arrives.
  bool WaitForChecksInside(int count) {
    std::unique_lock lock(m_holdMutex);
    return m_holdChanged.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_checksWaiting >= count; });
  }

  FixedRandom m_random;
  ManualClock m_clock;
  // Each test gets a fresh in-memory SQLite database.
  FavouritesStore m_store{":memory:"};
  LoginSessions m_sessions{m_clock};
  server_support::LoginThrottle m_throttle{m_clock};
  std::atomic<int> m_checks = 0;
  std::mutex m_holdMutex;
  std::condition_variable m_holdChanged;
  bool m_holdChecks = false;
  int m_checksWaiting = 0;
  // Declared last because members are built in declaration order, so the store, sessions, throttle
  // and check state it uses exist before it does.
  CollectService m_service{m_store, m_sessions, m_throttle,
                           [this](std::string_view password, std::string_view stored) {
                             return Check(password, stored);
                           }};
};

// The root lists only 语文 and 空, in the order added. 古诗 appears only inside 语文.
TEST_F(CollectServiceTest, LoginListsTheRootAndThenFoldersTwoLevelsDeep) {
  const CollectReply root = Login();
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, "#body$dir=" + Ansi("语文") + ";pkg=false;url=$dir=" + Ansi("空") +
                           ";pkg=false;url=$#end##");
  EXPECT_EQ(Folder("语文").body, "#body$dir=" + Ansi("古诗") + ";pkg=false;url=$#end##");
  EXPECT_EQ(Folder("古诗").body, "#body$dir=false;pkg=" + Ansi("静夜思") +
                                     ";url=http://127.0.0.5:8080/materials/jingyesi.pkg$#end##");
  // The names of parameters compare without case, as the original page's host did.
  EXPECT_THAT(Ask({{"USERNAME", "teacher"}, {"DirName", Ansi("古诗")}}).body, StartsWith("#body"));
}

// The rows run in order against shared state, so each row's result depends on the rows before it.
// Every reply has status 200, refused or not. An existing but empty folder such as 空 gets no
// "#body" either.
TEST_F(CollectServiceTest, FolderRequestsNeedARecentLoginFromTheSameAddress) {
  const struct {
    const char* name;
    std::function<CollectReply()> request;
    bool listed;
  } rows[] = {
      {"no login yet", [&] { return Folder("语文"); }, false},
      {"wrong password",
       [&] {
         return Ask({{"Username", "teacher"}, {"Password", "S3CRET"}});
       },
       false},
      {"empty password",
       [&] {
         return Ask({{"Username", "teacher"}, {"Password", ""}});
       },
       false},
      {"unknown user",
       [&] {
         return Ask({{"Username", "nobody"}, {"Password", "s3cret"}});
       },
       false},
      {"still no login after a failed one", [&] { return Folder("语文"); }, false},
      {"login from elsewhere", [&] { return Login(kElsewhere); }, true},
      {"folder from home after a login elsewhere", [&] { return Folder("语文"); }, false},
      {"folder from elsewhere", [&] { return Folder("语文", kElsewhere); }, true},
      {"login from home", [&] { return Login(); }, true},
      {"folder from home", [&] { return Folder("语文"); }, true},
      {"root without password after login",
       [&] {
         // With no password and no dirname, a user with a recent login gets the root listing.
         return Ask({{"Username", "teacher"}});
       },
       true},
      {"unknown folder", [&] { return Folder("数学"); }, false},
      {"empty folder", [&] { return Folder("空"); }, false},
      {"folder name sent as UTF-8 bytes",
       [&] {
         return Ask({{"Username", "teacher"}, {"dirname", "\xe8\xaf\xad\xe6\x96\x87"}});
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CollectReply reply = row.request();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.find("#body") != std::string::npos, row.listed) << reply.body;
  }
}

// These boundaries match the strict "<" in IsLoggedIn: the login still holds at 3599 seconds and
// fails at exactly 3600.
TEST_F(CollectServiceTest, LoginLastsOneHour) {
  ASSERT_THAT(Login().body, StartsWith("#body"));
  m_clock.Advance(kLoginLifetimeSeconds - 1);
  EXPECT_THAT(Folder("语文").body, StartsWith("#body"));
  m_clock.Advance(1);
  EXPECT_THAT(Folder("语文").body, StartsWith("#error##"));
  ASSERT_THAT(Login().body, StartsWith("#body"));  // a new login starts a new hour
  m_clock.Advance(kLoginLifetimeSeconds - 1);
  EXPECT_THAT(Folder("古诗").body, StartsWith("#body"));
}

// The test logs in first, so a missing "#body" in each row comes from the bad parameter, not from
// a missing login.
TEST_F(CollectServiceTest, BadParametersGetStatus400WithAReason) {
  ASSERT_THAT(Login().body, StartsWith("#body"));
  const struct {
    const char* name;
    Params params;
    const char* reason;
  } rows[] = {
      {"no parameters", {}, "Username is missing"},
      {"empty user", {{"Username", ""}, {"Password", "s3cret"}}, "Username is missing"},
      {"only a password", {{"Password", "s3cret"}}, "Username is missing"},
      {"user twice",
       {{"Username", "teacher"}, {"username", "other"}, {"Password", "x"}},
       "more than once"},
      {"folder twice",
       {{"Username", "teacher"}, {"dirname", "a"}, {"dirname", "b"}},
       "more than once"},
      {"long user", {{"Username", std::string(65, 'u')}, {"Password", "x"}}, "longer than 64"},
      {"long password",
       {{"Username", "teacher"}, {"Password", std::string(129, 'p')}},
       "longer than 128"},
      {"long folder",
       {{"Username", "teacher"}, {"dirname", std::string(257, 'd')}},
       "longer than 256"},
      {"half a character", {{"Username", "teacher"}, {"dirname", "\xd3"}}, "not text"},
      {"NUL byte", {{"Username", std::string("tea\0cher", 8)}, {"Password", "x"}}, "not text"},
      {"empty folder name", {{"Username", "teacher"}, {"dirname", ""}}, "dirname is empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CollectReply reply = Ask(row.params);
    EXPECT_EQ(reply.status, 400);
    EXPECT_THAT(reply.body, HasSubstr(row.reason));
    EXPECT_EQ(reply.body.find("#body"), std::string::npos);
  }
  // Parameters at their limits are fine, and the server goes on answering.
  EXPECT_EQ(Ask({{"Username", std::string(64, 'u')}, {"Password", std::string(128, 'p')}}).status,
            200);
  EXPECT_EQ(Ask({{"Username", "teacher"}, {"dirname", std::string(256, 'd')}}).status, 200);
  EXPECT_THAT(Folder("古诗").body, StartsWith("#body"));
}

// After failuresPerAddress wrong guesses from kHome, even the right password gets 429 from that
// address and runs no check. Another address is not affected. One second before the window closes
// the message says one minute; at the full window the login works again.
TEST_F(CollectServiceTest, FailedLoginsStopTheAddressEvenWithTheRightPassword) {
  const server_support::ThrottleLimits& limits = m_throttle.Limits();
  for (int i = 0; i < limits.failuresPerAddress; ++i) {
    const CollectReply guess = Ask({{"Username", "teacher"}, {"Password", std::to_string(i)}});
    ASSERT_EQ(guess.status, 200) << i;
    ASSERT_THAT(guess.body, StartsWith("#error##"));
  }
  const int checks = m_checks;
  const CollectReply refused = Login();
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, Ansi("#error## too many failed logins from this address or for this "
                               "user; try again in 15 minutes\r\n"));
  EXPECT_EQ(m_checks, checks) << "a refused login costs no password check";
  EXPECT_THAT(Login(kElsewhere).body, StartsWith("#body"));
  // A folder request of a login made earlier is no login attempt and goes on.
  EXPECT_THAT(Folder("语文", kElsewhere).body, StartsWith("#body"));

  m_clock.Advance(limits.windowSeconds - 1);
  EXPECT_THAT(Login().body, HasSubstr("try again in 1 minute"));
  m_clock.Advance(1);
  EXPECT_THAT(Login().body, StartsWith("#body"));
}

TEST_F(CollectServiceTest, FailedLoginsFromManyAddressesStopTheUser) {
  m_store.AddUser("student", "pw", m_random);
  const server_support::ThrottleLimits& limits = m_throttle.Limits();
  for (int i = 0; i < limits.failuresPerUser; ++i) {
    const std::string address = "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200);
    ASSERT_EQ(Ask({{"Username", "teacher"}, {"Password", "guess"}}, address.c_str()).status, 200);
  }
  // A failed attempt made while the user was locked would not show here. This checks that failures
  // for teacher lock teacher from kHome while student can still log in.
  EXPECT_EQ(Login().status, 429);
  EXPECT_THAT(Ask({{"Username", "student"}, {"Password", "pw"}}).body, StartsWith("#body"));
}

// An unknown user costs one password check, the same as a known one, and both refusals produce
// identical bodies.
TEST_F(CollectServiceTest, UnknownAndKnownUsersCostOnePasswordCheckEach) {
  const struct {
    const char* name;
    const char* user;
    const char* password;
    bool listed;
  } rows[] = {
      {"right password", "teacher", "s3cret", true},
      {"wrong password", "teacher", "S3CRET", false},
      {"unknown user", "nobody", "s3cret", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int checks = m_checks;
    const CollectReply reply = Ask({{"Username", row.user}, {"Password", row.password}});
    EXPECT_EQ(reply.body.find("#body") != std::string::npos, row.listed) << reply.body;
    EXPECT_EQ(m_checks, checks + 1);
  }
  // Both refusals read the same.
  EXPECT_EQ(Ask({{"Username", "teacher"}, {"Password", "x"}}).body,
            Ask({{"Username", "nobody"}, {"Password", "x"}}).body);
}

// The trailing 1 allows one password check at a time. The first login is held inside its check,
// and after 200 ms the second still has not started its own.
TEST_F(CollectServiceTest, PasswordChecksRunAtMostSoManyAtOnce) {
  CollectService oneAtATime{m_store, m_sessions, m_throttle,
                            [this](std::string_view password, std::string_view stored) {
                              return Check(password, stored);
                            },
                            1};
  HoldChecks(true);
  const auto login = [&](const char* address) {
    return std::async(std::launch::async, [&oneAtATime, address] {
      return oneAtATime.Answer({{"Username", "teacher"}, {"Password", "s3cret"}}, address, "h");
    });
  };
  std::future<CollectReply> first = login(kHome);
  std::future<CollectReply> second = login(kElsewhere);
  // Declared after the futures so it is destroyed before them. A std::async future blocks in its
  // destructor, so if the checks were still held, that destructor would wait forever.
  const Release release{*this};
  ASSERT_TRUE(WaitForChecksInside(1));
  // The second login waits for the first check to end before starting its own.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(m_checks, 1);
  HoldChecks(false);
  EXPECT_THAT(first.get().body, StartsWith("#body"));
  EXPECT_THAT(second.get().body, StartsWith("#body"));
  EXPECT_EQ(m_checks, 2);
}

// Login from kElsewhere first, so the later listing needs no password check of its own.
TEST_F(CollectServiceTest, AListingIsNotHeldUpByAPasswordCheckUnderWay) {
  ASSERT_THAT(Login(kElsewhere).body, StartsWith("#body"));
  HoldChecks(true);
  std::future<CollectReply> guess = std::async(std::launch::async, [this] { return Login(); });
  const Release release{*this};
  ASSERT_TRUE(WaitForChecksInside(1));
  // The guess is inside its password check; a teacher's listing is answered meanwhile.
  std::future<CollectReply> listing =
      std::async(std::launch::async, [this] { return Folder("语文", kElsewhere); });
  const bool answered = listing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Checks are released before the expectations, so even a failed one leaves no thread waiting on
  // a held check.
  HoldChecks(false);
  EXPECT_TRUE(answered) << "the listing waited for the password check";
  EXPECT_THAT(listing.get().body, StartsWith("#body"));
  EXPECT_THAT(guess.get().body, StartsWith("#body"));
}

}  // namespace
}  // namespace materialserver
