// Keeps running pages within their limits from a thread of its own: a page past its time limit is
// interrupted, and when the server's resident memory grows past its allowance the running page
// that has used the most processor time is interrupted (a page that allocates without end also
// computes without end; pages waiting on the database server use little).
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class QJSEngine;

namespace materialserver::pages {

enum class PageStop { kNone, kTimeLimit, kMemoryLimit };

struct PageLimits {
  std::chrono::milliseconds timeLimit{60000};
  // How far the server's resident memory may grow above what it was when the watchdog started.
  uint64_t memoryAllowanceBytes = uint64_t{512} << 20;
};

class PageWatchdog {
 public:
  explicit PageWatchdog(PageLimits limits);
  ~PageWatchdog();
  PageWatchdog(const PageWatchdog&) = delete;
  PageWatchdog& operator=(const PageWatchdog&) = delete;

  // Watches one page run on the calling thread for as long as it lives.
  class Watch {
   public:
    Watch(PageWatchdog& watchdog, QJSEngine& engine);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // Why the watchdog interrupted the page, if it did.
    PageStop Reason() const { return m_reason.load(); }

   private:
    friend class PageWatchdog;
    // Processor time of the page's thread since the page started.
    int64_t CpuNanoseconds() const;
    int64_t ThreadCpu() const;
    PageWatchdog& m_watchdog;
    QJSEngine& m_engine;
    std::chrono::steady_clock::time_point m_deadline;
    clockid_t m_cpuClock{};
    bool m_hasCpuClock = false;
    int64_t m_cpuAtStart = 0;
    std::atomic<PageStop> m_reason{PageStop::kNone};
  };

  const PageLimits& Limits() const { return m_limits; }

 private:
  void Run();
  void CheckPages();

  const PageLimits m_limits;
  const uint64_t m_baselineBytes;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::vector<Watch*> m_watches;
  std::thread m_thread;
};

// The process's resident memory in bytes (0 when it cannot be read).
uint64_t ResidentBytes();

}  // namespace materialserver::pages
