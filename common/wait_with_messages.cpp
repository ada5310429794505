// A wait that keeps handling the program's events.
#include "common/wait_with_messages.h"

namespace common {

void WaitWithMessages(std::chrono::milliseconds duration,
                      const ProcessPendingEvents& processPendingEvents,
                      const ReadSteadyClock& now) {
  const std::chrono::steady_clock::time_point start = now();
  for (auto elapsed = now() - start; elapsed < duration; elapsed = now() - start)
    processPendingEvents(std::chrono::ceil<std::chrono::milliseconds>(duration - elapsed));
}

}  // namespace common
