// The session store with a clock the tests move: ids, values, idle expiry and the bounds.
#include <gtest/gtest.h>

#include <set>

#include "tools/dbserver/tests/fake_time.h"
#include "tools/materialserver/pages/asp_session_store.h"

namespace materialserver::pages {
namespace {

using dbserver::testing::FakeClock;
using dbserver::testing::SeededRandom;
using SetResult = SessionStore::SetResult;

// The clock moves only when a test calls Advance, in seconds as SessionLimits counts them.
class SessionStoreTest : public ::testing::Test {
 protected:
  FakeClock m_clock;
  SeededRandom m_random;
};

TEST_F(SessionStoreTest, KeepsValuesPerSessionUntilIdleForTwentyMinutes) {
  SessionStore store(m_clock, m_random);
  const std::string a = store.Start();
  const std::string b = store.Start();
  EXPECT_TRUE(SessionStore::IsWellFormedId(a)) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(store.Set(a, "user", SessionValue(std::string("teacher"))), SetResult::kOk);
  EXPECT_EQ(store.Set(a, "link", SessionValue(41.0)), SetResult::kOk);
  EXPECT_EQ(store.Set(a, "admin", SessionValue(false)), SetResult::kOk);
  EXPECT_EQ(store.Get(a, "user"), SessionValue(std::string("teacher")));
  EXPECT_EQ(store.Get(a, "link"), SessionValue(41.0));
  EXPECT_EQ(store.Get(a, "admin"), SessionValue(false));
  EXPECT_EQ(store.Get(b, "user"), std::nullopt);
  EXPECT_EQ(store.Set(a, "link", std::nullopt), SetResult::kOk);
  EXPECT_EQ(store.Get(a, "link"), std::nullopt);

  // Each use restarts the idle time.
  m_clock.Advance(19 * 60);
  // Each Resume comes 19 minutes after the last use, so a lives on. b was last used when it
  // started, 38 minutes earlier, and is gone.
  EXPECT_TRUE(store.Resume(a));
  m_clock.Advance(19 * 60);
  EXPECT_TRUE(store.Resume(a));
  EXPECT_FALSE(store.Resume(b));
  EXPECT_EQ(store.Set(b, "x", SessionValue(1.0)), SetResult::kNoSession);
  // Idle for exactly idleSeconds, 1200, already counts as expired.
  m_clock.Advance(20 * 60);
  EXPECT_EQ(store.Get(a, "user"), std::nullopt);
  EXPECT_FALSE(store.Resume(a));

  const std::string c = store.Start();
  store.Abandon(c);
  EXPECT_FALSE(store.Resume(c));
}

TEST_F(SessionStoreTest, IdsComeFromTheRandomSourceAndForeignIdsAreRefused) {
  SessionStore store(m_clock, m_random);
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) ids.insert(store.Start());
  // 100 starts give 100 distinct ids.
  EXPECT_EQ(ids.size(), 100u);
  const struct {
    const char* name;
    std::string id;
  } rows[] = {
      {"empty", ""},
      {"upper case", "0123456789ABCDEF0123456789ABCDEF"},
      {"one short", "0123456789abcdef0123456789abcde"},
      {"not hex", "0123456789abcdef0123456789abcdeg"},
      {"unknown", "0123456789abcdef0123456789abcdef"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows cover upper case, one digit short, a letter past f, and a well-formed id that was
    // never issued. Each is refused.
    EXPECT_FALSE(store.Resume(row.id));
    EXPECT_EQ(store.Set(row.id, "x", SessionValue(1.0)), SetResult::kNoSession);
  }
}

TEST_F(SessionStoreTest, BoundsTheSizeOfASessionAndTheNumberOfSessions) {
  SessionLimits limits;
  limits.maxSessions = 3;
  limits.maxBytesPerSession = 1000;
  SessionStore store(m_clock, m_random, limits);
  const std::string first = store.Start();
  // 2000 bytes exceed the 1000-byte bound, and the value is not kept.
  EXPECT_EQ(store.Set(first, "big", SessionValue(std::string(2000, 'x'))), SetResult::kTooLarge);
  EXPECT_EQ(store.Get(first, "big"), std::nullopt);
  EXPECT_EQ(store.Set(first, "text", SessionValue(std::string(800, 'x'))), SetResult::kOk);
  // 800 plus 200 bytes of text, with the names, pass 1000.
  EXPECT_EQ(store.Set(first, "more", SessionValue(std::string(200, 'y'))), SetResult::kTooLarge);
  // Replacing a value frees what the old one took.
  EXPECT_EQ(store.Set(first, "text", SessionValue(std::string(10, 'z'))), SetResult::kOk);
  EXPECT_EQ(store.Set(first, "more", SessionValue(std::string(200, 'y'))), SetResult::kOk);

  // The Advance calls give distinct last uses: second at 1, third at 2, first resumed at 3. So
  // second, idle the longest, makes room for fourth.
  m_clock.Advance(1);
  const std::string second = store.Start();
  m_clock.Advance(1);
  const std::string third = store.Start();
  m_clock.Advance(1);
  EXPECT_TRUE(store.Resume(first));  // now the most recently used
  const std::string fourth = store.Start();
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_FALSE(store.Resume(second)) << "the longest idle makes room";
  EXPECT_TRUE(store.Resume(first));
  EXPECT_TRUE(store.Resume(third));
  EXPECT_TRUE(store.Resume(fourth));
  // Expired sessions go before live ones.
  m_clock.Advance(19 * 60);
  EXPECT_TRUE(store.Resume(third));
  m_clock.Advance(2 * 60);
  const std::string fifth = store.Start();
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_TRUE(store.Resume(third));
  EXPECT_TRUE(store.Resume(fifth));
}

}  // namespace
}  // namespace materialserver::pages
