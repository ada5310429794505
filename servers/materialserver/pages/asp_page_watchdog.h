// Keeps running pages within their limits from a thread of its own: a page past its time limit,
// or whose script heap has grown past its heap limit, is interrupted. Other pages run on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "servers/materialserver/pages/asp_script_heap.h"

class QJSEngine;

namespace materialserver::pages {

enum class PageStop { kNone, kTimeLimit, kMemoryLimit };

struct PageLimits {
  std::chrono::milliseconds timeLimit{60000};
  // How far one page's script heap may grow above its size when the page started.
  uint64_t heapLimitBytes = uint64_t{512} << 20;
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
    void Stop(PageStop reason);
    PageWatchdog& m_watchdog;
    QJSEngine& m_engine;
    const ScriptHeap m_heap;
    const uint64_t m_heapAtStart;
    std::chrono::steady_clock::time_point m_deadline;
    std::atomic<PageStop> m_reason{PageStop::kNone};
  };

  const PageLimits& Limits() const { return m_limits; }

 private:
  void Run();
  void CheckPages();

  const PageLimits m_limits;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::vector<Watch*> m_watches;
  std::thread m_thread;
};

}  // namespace materialserver::pages
