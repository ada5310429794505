// The page watchdog's thread.
#include "tools/materialserver/pages/asp_page_watchdog.h"

#include <unistd.h>

#include <QJSEngine>

#include <algorithm>
#include <fstream>

namespace materialserver::pages {
namespace {

// Often enough to stop a page soon after its limit, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kLongestTick{20};

}  // namespace

// Reads the resident set, the second number in /proc/self/statm, which counts pages, and
// multiplies it by the page size. For example, 25000 resident pages of 4096 bytes give 102400000
// bytes. A file that cannot be read gives 0.
uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t totalPages = 0;
  uint64_t residentPages = 0;
  if (!(statm >> totalPages >> residentPages)) return 0;
  return residentPages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Members start in declaration order, and m_thread is declared last, so Run only begins once the
// limits, the baseline, the mutex and the watch list exist.
PageWatchdog::PageWatchdog(PageLimits limits)
    : m_limits(limits), m_baselineBytes(ResidentBytes()), m_thread([this] { Run(); }) {}

// m_stopping is set under the mutex so that Run cannot check it and then sleep through it. The
// notify cuts the current tick short. The join comes before any member is destroyed.
PageWatchdog::~PageWatchdog() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

// The deadline counts from the start of the page, and the CPU clock is that of the calling thread,
// the one that runs the page.
PageWatchdog::Watch::Watch(PageWatchdog& watchdog, QJSEngine& engine)
    : m_watchdog(watchdog),
      m_engine(engine),
      m_deadline(std::chrono::steady_clock::now() + watchdog.m_limits.timeLimit) {
  m_hasCpuClock = pthread_getcpuclockid(pthread_self(), &m_cpuClock) == 0;
  m_cpuAtStart = ThreadCpu();
  const std::lock_guard lock(m_watchdog.m_mutex);
  m_watchdog.m_watches.push_back(this);
}

// Removing the watch under the mutex matters because CheckPages runs holding that mutex, so it
// never reaches a Watch that has been destroyed.
PageWatchdog::Watch::~Watch() {
  const std::lock_guard lock(m_watchdog.m_mutex);
  std::erase(m_watchdog.m_watches, this);
}

int64_t PageWatchdog::Watch::CpuNanoseconds() const { return ThreadCpu() - m_cpuAtStart; }

// Without a CPU clock this returns 0, so the page shows no processor use.
int64_t PageWatchdog::Watch::ThreadCpu() const {
  timespec used{};
  if (!m_hasCpuClock || clock_gettime(m_cpuClock, &used) != 0) return 0;
  return int64_t{used.tv_sec} * 1000000000 + used.tv_nsec;
}

void PageWatchdog::Run() {
  // The tick is a quarter of the limit, kept between 1 and 20 ms. A 60 s limit gives 20 ms; a 2 ms
  // limit gives 0 ms after integer division, raised to 1 ms.
  const auto tick = std::clamp(m_limits.timeLimit / 4, std::chrono::milliseconds(1), kLongestTick);
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    // wait_for releases the mutex while it waits, so watches can register and unregister between
    // checks.
    m_wake.wait_for(lock, tick);
    if (!m_stopping) CheckPages();
  }
}

void PageWatchdog::CheckPages() {
  const auto now = std::chrono::steady_clock::now();
  for (Watch* watch : m_watches) {
    // Only a page not yet stopped is marked. The reason is stored before the interrupt, so the
    // page's thread finds it once interrupted.
    if (watch->m_reason.load() == PageStop::kNone && now >= watch->m_deadline) {
      watch->m_reason = PageStop::kTimeLimit;
      watch->m_engine.setInterrupted(true);
    }
  }
  // Memory is judged against the baseline. With a baseline of 100 MiB and the default allowance,
  // interrupts start above 612 MiB.
  if (m_watches.empty() || ResidentBytes() <= m_baselineBytes + m_limits.memoryAllowanceBytes)
    return;
  // One page per tick: its memory is freed when it ends, which may be enough.
  Watch* busiest = nullptr;
  // Starting at -1 lets a page whose CPU reads 0 still be chosen. Pages already stopped are
  // skipped, so each tick picks a fresh page while memory stays high.
  int64_t busiestCpu = -1;
  for (Watch* watch : m_watches) {
    if (watch->m_reason.load() != PageStop::kNone) continue;
    const int64_t cpu = watch->CpuNanoseconds();
    if (cpu > busiestCpu) {
      busiest = watch;
      busiestCpu = cpu;
    }
  }
  if (busiest != nullptr) {
    busiest->m_reason = PageStop::kMemoryLimit;
    busiest->m_engine.setInterrupted(true);
  }
}

}  // namespace materialserver::pages
