// The page watchdog's thread.
#include "servers/materialserver/pages/asp_page_watchdog.h"

#include <QJSEngine>

#include <algorithm>

namespace materialserver::pages {
namespace {

// Often enough to stop a page soon after its limit, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kLongestTick{20};

}  // namespace

// m_thread is declared after every other member, so it starts only once the limits, mutex, flag
// and list exist. This matters because Run reads them straight away.
PageWatchdog::PageWatchdog(PageLimits limits) : m_limits(limits), m_thread([this] { Run(); }) {}

// Setting m_stopping under the lock means Run cannot test it just before this write and then sleep
// through the notify. The join waits out any CheckPages in progress, so the members are not
// destroyed under the thread.
PageWatchdog::~PageWatchdog() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

// The starting heap size is taken exactly, on the engine's own thread. The deadline counts from
// when the Watch is made. Registering under the lock keeps CheckPages from seeing the list
// mid-change.
PageWatchdog::Watch::Watch(PageWatchdog& watchdog, QJSEngine& engine)
    : m_watchdog(watchdog),
      m_engine(engine),
      m_heap(engine),
      m_heapAtStart(m_heap.BytesOnOwnThread()),
      m_deadline(std::chrono::steady_clock::now() + watchdog.m_limits.timeLimit) {
  const std::lock_guard lock(m_watchdog.m_mutex);
  m_watchdog.m_watches.push_back(this);
}

// Removal happens under the same lock CheckPages runs under. Once this returns, the watchdog
// thread no longer touches this Watch or its engine.
PageWatchdog::Watch::~Watch() {
  const std::lock_guard lock(m_watchdog.m_mutex);
  std::erase(m_watchdog.m_watches, this);
}

// Runs on the watchdog thread. The reason is stored before the engine is interrupted, so the page
// thread that sees the interrupt can already read why.
void PageWatchdog::Watch::Stop(PageStop reason) {
  m_reason = reason;
  m_engine.setInterrupted(true);
}

void PageWatchdog::Run() {
  // The tick is a quarter of the time limit, kept between 1 ms and 20 ms. For example, 60000 ms
  // gives 15000 ms, clamped to 20 ms. A 2 ms limit gives 0 ms by integer division, raised to 1 ms.
  const auto tick = std::clamp(m_limits.timeLimit / 4, std::chrono::milliseconds(1), kLongestTick);
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    m_wake.wait_for(lock, tick);
    if (!m_stopping) CheckPages();
  }
}

void PageWatchdog::CheckPages() {
  const auto now = std::chrono::steady_clock::now();
  for (Watch* watch : m_watches) {
    // A page already stopped is skipped, so the first reason recorded is the one it keeps.
    if (watch->m_reason.load() != PageStop::kNone) continue;
    if (now >= watch->m_deadline) {
      watch->Stop(PageStop::kTimeLimit);
      continue;
    }
    // A sample caught mid-update is skipped; the next tick reads again.
    const std::optional<uint64_t> heapBytes = watch->m_heap.Sample();
    // The difference is taken only when the heap has grown, since the unsigned subtraction would
    // wrap after a collection shrank it. For example, a page started at 10 MB and now at 8 MB is
    // not checked.
    if (heapBytes && *heapBytes > watch->m_heapAtStart &&
        *heapBytes - watch->m_heapAtStart > m_limits.heapLimitBytes)
      watch->Stop(PageStop::kMemoryLimit);
  }
}

}  // namespace materialserver::pages
