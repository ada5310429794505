// Waiting while the window stays responsive, without tying this library to a toolkit.
#pragma once

#include <chrono>
#include <functional>

namespace common {

// Handles the events pending for the user-interface thread. It may block waiting for new events,
// but for no longer than `remaining`; one that returns at once makes the wait a busy loop.
using ProcessPendingEvents = std::function<void(std::chrono::milliseconds remaining)>;
using ReadSteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Calls `processPendingEvents` until `duration` has passed on `now` (taken once at the start and
// after every call). `remaining` is the time left, rounded up to whole milliseconds. A duration of
// zero or less returns at once.
void WaitWithMessages(std::chrono::milliseconds duration,
                      const ProcessPendingEvents& processPendingEvents,
                      const ReadSteadyClock& now = std::chrono::steady_clock::now);

}  // namespace common
