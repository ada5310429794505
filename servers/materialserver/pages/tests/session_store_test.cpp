// The session store with a clock the tests move: ids, values, idle expiry and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "servers/materialserver/pages/asp_session_store.h"
#include "servers/support/tests/fake_time.h"

namespace materialserver::pages {
namespace {

using server_support::testing::FakeClock;
using server_support::testing::SeededRandom;
using SetResult = SessionStore::SetResult;

// Every store in these tests is built on this clock and random source, so the tests move time with
// m_clock.Advance instead of waiting, and ids come from the seeded source.
class SessionStoreTest : public ::testing::Test {
 protected:
  FakeClock m_clock;
  SeededRandom m_random;
};

// String, number and boolean values round-trip through Get for their own session only. Setting
// std::nullopt removes a key, so a later Get finds nothing.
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
  // Resuming at 19 idle minutes keeps the session and restarts its idle time, so a second 19
  // minutes is again short of the limit.
  EXPECT_TRUE(store.Resume(a));
  m_clock.Advance(19 * 60);
  EXPECT_TRUE(store.Resume(a));
  // Session b has not been used since Start, so it has now been idle 38 minutes and is gone; Set
  // on it reports kNoSession rather than creating anything.
  EXPECT_FALSE(store.Resume(b));
  EXPECT_EQ(store.Set(b, "x", SessionValue(1.0)), SetResult::kNoSession);
  // Twenty minutes without use ends session a as well, so its stored values are no longer
  // reachable.
  m_clock.Advance(20 * 60);
  EXPECT_EQ(store.Get(a, "user"), std::nullopt);
  EXPECT_FALSE(store.Resume(a));

  const std::string c = store.Start();
  // Abandon ends a session at once, without waiting for it to go idle.
  store.Abandon(c);
  EXPECT_FALSE(store.Resume(c));
}

// With the seeded source, 100 Starts give 100 distinct ids. An id that fails IsWellFormedId, or
// that the store never issued, is refused by both Resume and Set.
TEST_F(SessionStoreTest, IdsComeFromTheRandomSourceAndForeignIdsAreRefused) {
  SessionStore store(m_clock, m_random);
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) ids.insert(store.Start());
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
  // 2000 bytes alone is over the 1000-byte bound, so Set refuses it and nothing is stored under
  // the key.
  EXPECT_EQ(store.Set(first, "big", SessionValue(std::string(2000, 'x'))), SetResult::kTooLarge);
  EXPECT_EQ(store.Get(first, "big"), std::nullopt);
  EXPECT_EQ(store.Set(first, "text", SessionValue(std::string(800, 'x'))), SetResult::kOk);
  // With 800 bytes already held, another 200 is refused. After the 800-byte value is replaced by
  // 10 bytes, the same 200-byte Set succeeds.
  EXPECT_EQ(store.Set(first, "more", SessionValue(std::string(200, 'y'))), SetResult::kTooLarge);
  // Replacing a value frees what the old one took.
  EXPECT_EQ(store.Set(first, "text", SessionValue(std::string(10, 'z'))), SetResult::kOk);
  EXPECT_EQ(store.Set(first, "more", SessionValue(std::string(200, 'y'))), SetResult::kOk);

  // One-second steps give first, second and third distinct last-use times, so the least recently
  // used session is unambiguous.
  m_clock.Advance(1);
  const std::string second = store.Start();
  m_clock.Advance(1);
  const std::string third = store.Start();
  m_clock.Advance(1);
  EXPECT_TRUE(store.Resume(first));  // now the most recently used
  // A fourth Start with three live sessions must drop one. Because first was just resumed, the one
  // dropped is second.
  const std::string fourth = store.Start();
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_FALSE(store.Resume(second)) << "the longest idle makes room";
  EXPECT_TRUE(store.Resume(first));
  EXPECT_TRUE(store.Resume(third));
  EXPECT_TRUE(store.Resume(fourth));
  // Expired sessions go before live ones.
  m_clock.Advance(19 * 60);
  // Only third is used here. Two more minutes leave first and fourth idle 21 minutes, past the
  // limit, while third has been idle only 2.
  EXPECT_TRUE(store.Resume(third));
  m_clock.Advance(2 * 60);
  // Room for fifth comes from the expired first and fourth, not from the live third. That leaves
  // two sessions, third and fifth.
  const std::string fifth = store.Start();
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_TRUE(store.Resume(third));
  EXPECT_TRUE(store.Resume(fifth));
}

// A session's end calls are made once, whichever way it ends, and never while a session lives.
class SessionEndTest : public SessionStoreTest {
 protected:
  // The store's end handler appends each delivered call to m_made in order, so tests can see which
  // calls were made and how many times.
  SessionStore MakeStore(SessionLimits limits = {}) {
    return SessionStore(m_clock, m_random, limits, [this](std::vector<SessionEndCall> calls) {
      for (SessionEndCall& call : calls) m_made.push_back(std::move(call));
    });
  }
  // Two calls built with the same link compare equal, which the expectations on m_made rely on.
  static SessionEndCall Logout(double link) {
    return {"Pelloq.connection", "LogoutLink", {std::string("127.0.0.1"), link}};
  }
  std::vector<SessionEndCall> m_made;
};

// Each row ends session `id` one way. Every way must deliver id's two calls in the order they were
// added, and a later Abandon and EndIdle must deliver nothing more.
TEST_F(SessionEndTest, EachWayASessionEndsMakesItsCallsOnce) {
  const struct {
    const char* name;
    std::function<void(SessionStore&, const std::string& id)> end;
  } rows[] = {
      {"abandoned", [](SessionStore& store, const std::string& id) { store.Abandon(id); }},
      {"idle, ended by the sweep",
       [this](SessionStore& store, const std::string&) {
         // One more minute takes id to 20 minutes and one second idle, so the sweep ends it. Other
         // was resumed a minute ago and stays live.
         m_clock.Advance(60);
         store.EndIdle();
       }},
      {"idle, found by its visitor",
       [this](SessionStore& store, const std::string& id) {
         m_clock.Advance(60);
         // Resume on the expired id reports false, and that same lookup ends the session and makes
         // its calls.
         EXPECT_FALSE(store.Resume(id));
       }},
      {"idle, found by a new session",
       [this](SessionStore& store, const std::string&) {
         m_clock.Advance(60);
         // Starting a new session ends the expired id before anything else happens.
         store.Start();
       }},
      {"dropped to make room",
       [this](SessionStore& store, const std::string&) {
         // With maxSessions 2 and both sessions live, a third Start must drop the longest idle
         // one, which is id, since other was just resumed.
         m_clock.Advance(1);
         store.Start();
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_made.clear();
    SessionLimits limits;
    limits.maxSessions = 2;
    SessionStore store = MakeStore(limits);
    const std::string id = store.Start();
    m_clock.Advance(1);
    const std::string other = store.Start();
    ASSERT_EQ(store.AddEndCall(id, Logout(41)), SetResult::kOk);
    ASSERT_EQ(store.AddEndCall(id, Logout(42)), SetResult::kOk);
    ASSERT_EQ(store.AddEndCall(other, Logout(99)), SetResult::kOk);
    // 19 idle minutes for both; then the other is used, so only `id` is near its end.
    m_clock.Advance(19 * 60);
    // A sweep at 19 idle minutes ends nothing; this checks that EndIdle spares sessions short of
    // the limit.
    store.EndIdle();
    EXPECT_TRUE(store.Resume(other));
    EXPECT_TRUE(m_made.empty()) << "nothing ends while the sessions live";
    row.end(store, id);
    EXPECT_EQ(m_made, (std::vector<SessionEndCall>{Logout(41), Logout(42)}));
    // Ending an already ended session again, by either route, must not repeat its calls.
    store.Abandon(id);
    store.EndIdle();
    EXPECT_EQ(m_made.size(), 2u) << "made once";
  }
}

// With at most two end calls, a third is refused. MakeEndCallsNow delivers the pending calls and
// frees their room, but keeps the session and its values. A new call then fits, and only that call
// is delivered on Abandon.
TEST_F(SessionEndTest, CallsMadeEarlyAreNotMadeAgainAndFreeTheirRoom) {
  SessionLimits limits;
  limits.maxEndCallsPerSession = 2;
  SessionStore store = MakeStore(limits);
  const std::string id = store.Start();
  ASSERT_EQ(store.AddEndCall(id, Logout(1)), SetResult::kOk);
  ASSERT_EQ(store.AddEndCall(id, Logout(2)), SetResult::kOk);
  EXPECT_EQ(store.AddEndCall(id, Logout(3)), SetResult::kTooLarge);
  ASSERT_EQ(store.Set(id, "user", SessionValue(std::string("teacher"))), SetResult::kOk);
  store.MakeEndCallsNow(id);
  EXPECT_EQ(m_made, (std::vector<SessionEndCall>{Logout(1), Logout(2)}));
  EXPECT_EQ(store.Get(id, "user"), SessionValue(std::string("teacher"))) << "values stay";
  EXPECT_EQ(store.AddEndCall(id, Logout(3)), SetResult::kOk);
  store.Abandon(id);
  EXPECT_EQ(m_made, (std::vector<SessionEndCall>{Logout(1), Logout(2), Logout(3)}));
  // After Abandon the session is gone, so adding a call reports kNoSession.
  EXPECT_EQ(store.AddEndCall(id, Logout(4)), SetResult::kNoSession);

  // End calls count towards the session's size.
  limits.maxBytesPerSession = 1000;
  // With a 1000-byte bound, an end call whose one argument is 1000 bytes is refused, which shows
  // that end calls count against the session's size.
  SessionStore small = MakeStore(limits);
  const std::string crowded = small.Start();
  EXPECT_EQ(
      small.AddEndCall(crowded, {"Pelloq.connection", "LogoutLink", {std::string(1000, 'x')}}),
      SetResult::kTooLarge);
}

}  // namespace
}  // namespace materialserver::pages
