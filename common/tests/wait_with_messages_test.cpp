// Waiting with event processing, driven by a fake clock.
#include "common/wait_with_messages.h"

#include <vector>

#include <gtest/gtest.h>

namespace common {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A clock that moves only when the event handler says so.
struct FakeTime {
  TimePoint now{std::chrono::hours(1)};
  ReadSteadyClock Clock() {
    return [this] { return now; };
  }
};

TEST(WaitWithMessages, ProcessesEventsUntilTheDurationHasPassed) {
  FakeTime time;
  std::vector<milliseconds> remaining;
  WaitWithMessages(
      milliseconds(1500),
      [&](milliseconds left) {
        remaining.push_back(left);
        time.now += milliseconds(400);
      },
      time.Clock());
  EXPECT_EQ(remaining, (std::vector<milliseconds>{milliseconds(1500), milliseconds(1100),
                                                  milliseconds(700), milliseconds(300)}));
}

TEST(WaitWithMessages, RoundsTheTimeLeftUpToWholeMilliseconds) {
  FakeTime time;
  std::vector<milliseconds> remaining;
  WaitWithMessages(
      milliseconds(2),
      [&](milliseconds left) {
        remaining.push_back(left);
        time.now += std::chrono::microseconds(1500);
      },
      time.Clock());
  // After 1.5 ms, 0.5 ms is left: a handler told "0 ms" could not wait and would spin.
  EXPECT_EQ(remaining, (std::vector<milliseconds>{milliseconds(2), milliseconds(1)}));
}

TEST(WaitWithMessages, ReturnsAtOnceForNoTime) {
  FakeTime time;
  int calls = 0;
  for (const milliseconds duration : {milliseconds(0), milliseconds(-500)})
    WaitWithMessages(
        duration, [&](milliseconds) { ++calls; }, time.Clock());
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace common
