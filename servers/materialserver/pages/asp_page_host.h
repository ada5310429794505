// Runs server-side pages: each request in a clean script engine on the calling thread,
// with the page objects, automation objects created by ProgID through the registry store, a
// time limit and memory limits. Script errors become a 500 page naming the page and line.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com/loader.h"
#include "servers/materialserver/pages/asp_engine_pool.h"
#include "servers/materialserver/pages/asp_page_script.h"
#include "servers/materialserver/pages/asp_page_watchdog.h"
#include "servers/materialserver/pages/asp_session_store.h"
#include "servers/materialserver/pages/page_exchange.h"
#include "servers/support/clock.h"

namespace materialserver::pages {

struct PageHostOptions {
  PageLimits limits;
  size_t maxResponseBytes = size_t{16} << 20;
  size_t maxPageFileBytes = size_t{1} << 20;  // with the files it includes
  // The served folder, which includes may not leave (empty: the page's path less its address).
  std::filesystem::path siteFolder;
  SessionLimits sessions;
  // Application(name) of every page ("DatabaseServer").
  std::map<std::string, std::string> application;
  // The time sessions are idle by (nullptr: the system's clock), and how often the idle ones are
  // ended when no visitor comes back (0: only by EndIdleSessions).
  server_support::Clock* clock = nullptr;
  std::chrono::seconds idleSessionSweep{60};
};

// Where the time of the pages went, summed over all runs (for the benchmark).
struct PageTimes {
  int64_t pages = 0;
  std::chrono::nanoseconds total{0};   // from reading the file to the finished reply
  std::chrono::nanoseconds engine{0};  // making and tearing down script engines
  std::chrono::nanoseconds invoke{0};  // inside automation objects (component, database)
};

class PageHost {
 public:
  explicit PageHost(PageHostOptions options);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Runs the page at `file` for `request`; never throws.
  PageReply Run(const PageRequest& request, const std::filesystem::path& file);
  PageTimes Times() const;
  // How many prepared pages are held.
  size_t PreparedPageCount() const { return m_preparedPages.Size(); }
  // How many script engines were made, reused and dropped.
  EnginePoolCounts EngineCounts() const { return m_engines.Counts(); }
  // Ends the sessions idle past their time, making their end calls.
  void EndIdleSessions() { m_sessions.EndIdle(); }

 private:
  friend class PageRun;
  // Creates an object by ProgID (or braced CLSID) asking for IDispatch; the loader is shared by
  // every request.
  platform::com::HRESULT CreateObject(const std::string& progId, void** object);
  void AddTimes(const PageTimes& times);
  void SweepIdleSessions();

  const PageHostOptions m_options;
  PageWatchdog m_watchdog;
  PreparedPageCache m_preparedPages;
  EnginePool m_engines;
  server_support::SystemClock m_clock;
  server_support::SystemRandom m_random;
  SessionStore m_sessions;
  std::mutex m_loaderMutex;
  platform::com::ModuleLoader m_loader;
  mutable std::mutex m_timesMutex;
  PageTimes m_times;
  std::mutex m_sweepMutex;
  std::condition_variable m_sweepWake;
  bool m_stopping = false;
  std::thread m_sweeper;  // last: it uses everything above
};

}  // namespace materialserver::pages
