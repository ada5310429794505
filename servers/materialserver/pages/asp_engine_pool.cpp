// Keeping, checking and handing out page engines.
#include "servers/materialserver/pages/asp_engine_pool.h"

#include <private/qv4engine_p.h>
#include <private/qv4promiseobject_p.h>
#include <QCoreApplication>
#include <QJSEngine>

#include <atomic>

#include "servers/materialserver/pages/asp_script_heap.h"

namespace materialserver::pages {
namespace {

// The calling thread's serial number, held for as long as the thread lives.
const std::shared_ptr<const uint64_t>& ThisThread() {
  static std::atomic<uint64_t> next{1};
  thread_local const std::shared_ptr<const uint64_t> serial =
      std::make_shared<const uint64_t>(next++);
  return serial;
}

}  // namespace

PageEngine::PageEngine() : m_engine(std::make_unique<QJSEngine>()) {
  ClearPageGlobals();
  m_promiseReactions = m_engine->handle()->getPromiseReactionHandler();
  // A match sets RegExp.lastMatch, RegExp.$1 and the like, which live outside any property; an
  // empty match puts them back as a new engine has them.
  m_clearRegExpStatics = m_engine->evaluate(QStringLiteral("(function () { /(?:)/.exec(\"\"); })"));
  m_builtins = std::make_unique<BuiltinsSnapshot>(*m_engine);
}

PageEngine::~PageEngine() = default;

void PageEngine::ClearPageGlobals() {
  QJSValue global = m_engine->globalObject();
  for (const char* name : kPageGlobalNames) global.setProperty(QString::fromLatin1(name), {});
}

QJSValue PageEngine::PageMaker(const std::shared_ptr<const void>& page,
                               const std::string& scriptName, const std::string& source,
                               QStringList* stack) {
  for (const CompiledPage& compiled : m_compiled)
    if (compiled.page == page && compiled.scriptName == scriptName) return compiled.maker;
  QJSValue maker = m_engine->evaluate(QString::fromStdString(source),
                                      QString::fromStdString(scriptName), 1, stack);
  if (!maker.isCallable()) return maker;
  while (!m_compiled.empty() && (m_compiled.size() >= kMaxCompiledPages ||
                                 m_compiledBytes + source.size() > kMaxCompiledBytes)) {
    m_compiledBytes -= m_compiled.front().bytes;
    m_compiled.erase(m_compiled.begin());
  }
  m_compiled.push_back({page, scriptName, source.size(), maker});
  m_compiledBytes += source.size();
  return maker;
}

bool PageEngine::ReadyForNextPage() {
  // Response.End and Redirect stop the script this way.
  m_engine->setInterrupted(false);
  // Promise jobs never run on a page's thread, which runs no event loop; a new engine would not
  // have them either.
  QCoreApplication::removePostedEvents(m_promiseReactions);
  if (++m_pages >= kMaxPages) return false;
  if (ScriptHeap(*m_engine).BytesOnOwnThread() > kMaxKeptHeapBytes) return false;
  // The page objects go back to undefined, but only while the global object has the shape it was
  // made with: then they are plain values and writing them runs nothing a page left behind.
  if (!m_builtins->GlobalShapeMatches()) return false;
  ClearPageGlobals();
  if (!m_builtins->Matches()) return false;
  // The built-ins are the engine's own again, so this runs no code of the page's.
  return !m_clearRegExpStatics.call().isError();
}

EnginePool::~EnginePool() = default;

std::unique_ptr<PageEngine> EnginePool::Take() {
  {
    const std::lock_guard lock(m_mutex);
    const auto kept = m_kept.find(*ThisThread());
    if (kept != m_kept.end()) {
      std::unique_ptr<PageEngine> engine = std::move(kept->second.engine);
      m_kept.erase(kept);
      ++m_counts.reused;
      return engine;
    }
    ++m_counts.made;
  }
  return std::make_unique<PageEngine>();
}

void EnginePool::Give(std::unique_ptr<PageEngine> engine, bool clean) {
  const bool ready = clean && engine->ReadyForNextPage();
  // Dropped outside the lock: tearing an engine down takes a while.
  std::vector<std::unique_ptr<PageEngine>> ended;
  {
    const std::lock_guard lock(m_mutex);
    if (ready && m_kept.size() >= kMaxKept) {
      // Room is made from the engines of threads that have ended, which nothing can use again.
      for (auto kept = m_kept.begin(); kept != m_kept.end();) {
        if (!kept->second.thread.expired()) {
          ++kept;
          continue;
        }
        ended.push_back(std::move(kept->second.engine));
        kept = m_kept.erase(kept);
      }
    }
    if (ready && m_kept.size() < kMaxKept) {
      const std::shared_ptr<const uint64_t>& thread = ThisThread();
      m_kept.emplace(*thread, Kept{thread, std::move(engine)});
    } else {
      ++m_counts.dropped;
    }
  }
}

EnginePoolCounts EnginePool::Counts() const {
  const std::lock_guard lock(m_mutex);
  return m_counts;
}

}  // namespace materialserver::pages
