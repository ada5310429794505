// Script engines kept between the pages of one thread. Making an engine builds every built-in
// object and maps its stack and heap afresh, which costs a page more than its own script; an engine
// a page left clean serves the next page on the same thread instead. Clean means that the page's
// own names stayed in its function (the page runs as one), the built-in objects match what they
// were when the engine was made, and no limit stopped the page. Anything else, and the engine goes.
#pragma once

#include <QJSValue>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "servers/materialserver/pages/asp_builtins_snapshot.h"
#include "servers/materialserver/pages/asp_script_functions.h"

class QJSEngine;
class QObject;

namespace materialserver::pages {

// The global through which the server starts a page's function.
inline constexpr const char* kPageRunName = "__qeldaPage";
// The globals through which a page reaches its page objects, and the one above. They exist in
// every engine, holding undefined between pages.
inline constexpr std::array<const char*, 6> kPageGlobalNames = {
    "Response", "Request", "Server", "Application", "Session", kPageRunName};

// One engine and what it takes to tell whether a page left it clean. Made, used and readied on
// one thread.
class PageEngine {
 public:
  // An engine is not kept past this many pages or with a heap past this size, which bounds what
  // an engine that is never dropped can hold.
  static constexpr int kMaxPages = 5000;
  static constexpr uint64_t kMaxKeptHeapBytes = uint64_t{16} << 20;

  PageEngine();
  ~PageEngine();
  PageEngine(const PageEngine&) = delete;
  PageEngine& operator=(const PageEngine&) = delete;

  QJSEngine& Engine() { return *m_engine; }
  ScriptFunctions& Functions() { return m_functions; }

  // The function that makes a new run of a page: what `source` (the page's script, an expression
  // giving that function) evaluates to, compiled once per page and address. A fresh run each time
  // keeps what a page does to its own function object from the next run. `page` keys it and is
  // kept with it. Compile errors come back as from QJSEngine::evaluate.
  QJSValue PageMaker(const std::shared_ptr<const void>& page, const std::string& scriptName,
                     const std::string& source, QStringList* stack);

  // After a page: makes the engine ready for the next page as a new one would be, or answers
  // false when it cannot be (the engine must then be dropped). Runs no script of the page's.
  bool ReadyForNextPage();

 private:
  // Puts every name of kPageGlobalNames back to undefined.
  void ClearPageGlobals();

  std::unique_ptr<QJSEngine> m_engine;
  ScriptFunctions m_functions{*m_engine};
  QObject* m_promiseReactions = nullptr;  // the engine's, which posts a page's promise jobs
  QJSValue m_clearRegExpStatics;
  std::unique_ptr<BuiltinsSnapshot> m_builtins;
  struct CompiledPage {
    std::shared_ptr<const void> page;
    std::string scriptName;
    size_t bytes;
    QJSValue maker;
  };
  // Bounds what an engine holds for pages that may never come again.
  static constexpr size_t kMaxCompiledPages = 32;
  static constexpr size_t kMaxCompiledBytes = size_t{4} << 20;  // of page script
  std::vector<CompiledPage> m_compiled;                         // oldest first
  size_t m_compiledBytes = 0;
  int m_pages = 0;
};

struct EnginePoolCounts {
  int64_t made = 0;
  int64_t reused = 0;
  int64_t dropped = 0;  // not clean after a page, or no room to keep it
};

// At most one kept engine per thread, at most kMaxKept in all (an engine holds about 2.5 MB).
// Safe to share between threads.
class EnginePool {
 public:
  // The server's 64 worker threads, and a few more.
  static constexpr size_t kMaxKept = 80;

  EnginePool() = default;
  // Drops the kept engines, also those of threads that have ended.
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // The calling thread's kept engine, or a new one made on it.
  std::unique_ptr<PageEngine> Take();
  // On the thread that took `engine`, after its page. `clean`: the page ended without being
  // stopped by a limit (a page stopped in the middle may have left anything half done).
  void Give(std::unique_ptr<PageEngine> engine, bool clean);

  EnginePoolCounts Counts() const;

 private:
  struct Kept {
    std::weak_ptr<const uint64_t> thread;  // expires when the thread ends
    std::unique_ptr<PageEngine> engine;
  };
  mutable std::mutex m_mutex;
  // By a serial number of the thread, never reused as thread ids are: an engine checks the stack
  // of the thread that made it, so it must never serve another.
  std::unordered_map<uint64_t, Kept> m_kept;
  EnginePoolCounts m_counts;
};

}  // namespace materialserver::pages
