// The login throttle with a clock the test moves: limits per address and per user, the window,
// attempts counted before their outcome is known, and the bound on what it remembers.
#include "servers/support/login_throttle.h"

#include <gtest/gtest.h>

#include "servers/support/tests/fake_time.h"

namespace server_support::testing {
namespace {

constexpr ThrottleLimits kLimits{
    .failuresPerAddress = 3, .failuresPerUser = 5, .windowSeconds = 600, .maxTracked = 100};

class LoginThrottleTest : public ::testing::Test {
 protected:
  FakeClock m_clock;
  LoginThrottle m_throttle{m_clock, kLimits};
};

TEST_F(LoginThrottleTest, AnAddressIsStoppedAfterItsFailuresUntilTheWindowEnds) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 0) << i;
  m_clock.Advance(100);
  // The window started with the first failure: 500 seconds are left, for any user.
  EXPECT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 500);
  EXPECT_EQ(m_throttle.Attempt("10.0.0.1", "student"), 500);
  EXPECT_EQ(m_throttle.Attempt("10.0.0.2", "teacher"), 0) << "another address";
  m_clock.Advance(499);
  EXPECT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 1);
  m_clock.Advance(1);
  EXPECT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 0);
}

TEST_F(LoginThrottleTest, AUserIsStoppedAfterFailuresFromManyAddresses) {
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(m_throttle.Attempt("10.0.1." + std::to_string(i), "teacher"), 0) << i;
  EXPECT_EQ(m_throttle.Attempt("10.0.2.1", "teacher"), 600);
  EXPECT_EQ(m_throttle.Attempt("10.0.2.1", "student"), 0);
}

TEST_F(LoginThrottleTest, AcceptedAttemptsDoNotCountAndRefusedOnesAddNothing) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 0) << i;
    m_throttle.Accepted("10.0.0.1", "teacher");
  }
  for (int i = 0; i < 3; ++i) ASSERT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 0);
  for (int i = 0; i < 10; ++i) EXPECT_GT(m_throttle.Attempt("10.0.0.1", "teacher"), 0);
  // The refused tries did not count against the user: two failures are left for it elsewhere.
  EXPECT_EQ(m_throttle.Attempt("10.0.0.2", "teacher"), 0);
  EXPECT_EQ(m_throttle.Attempt("10.0.0.3", "teacher"), 0);
  EXPECT_GT(m_throttle.Attempt("10.0.0.4", "teacher"), 0);
}

TEST_F(LoginThrottleTest, AttemptsStillBeingCheckedCountAlready) {
  // Three guesses sent at once are all admitted before any is known to have failed; a fourth is
  // not, and once one of them turns out right, a place is free again.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 0);
  EXPECT_GT(m_throttle.Attempt("10.0.0.1", "teacher"), 0);
  m_throttle.Accepted("10.0.0.1", "teacher");
  EXPECT_EQ(m_throttle.Attempt("10.0.0.1", "teacher"), 0);
}

TEST_F(LoginThrottleTest, RemembersAtMostItsBoundAndDropsTheOldestWindowFirst) {
  ASSERT_EQ(m_throttle.Attempt("10.9.9.9", "old"), 0);
  ASSERT_EQ(m_throttle.Attempt("10.9.9.9", "old"), 0);
  ASSERT_EQ(m_throttle.Attempt("10.9.9.9", "old"), 0);
  ASSERT_GT(m_throttle.Attempt("10.9.9.9", "old"), 0);
  m_clock.Advance(1);
  // 100 other addresses and users, each failing once: the oldest window makes room.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(m_throttle.Attempt("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                                 "user" + std::to_string(i)),
              0);
  EXPECT_EQ(m_throttle.Attempt("10.9.9.9", "old"), 0);
}

}  // namespace
}  // namespace server_support::testing
