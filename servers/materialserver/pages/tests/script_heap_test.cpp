// The script heap's size as the watchdog reads it from its own thread, against the engine's
// exact figure on the engine's thread.
#include <gtest/gtest.h>

#include <QJSEngine>

#include <atomic>
#include <thread>

#include "servers/materialserver/pages/asp_script_heap.h"

namespace materialserver::pages {
namespace {

// Each row's script runs on the engine's thread, then Sample() is taken from a second thread and
// compared with BytesOnOwnThread(). All rows share one engine, so each row is measured on top of
// what the earlier rows left allocated.
TEST(ScriptHeap, SampleFromAnotherThreadMatchesTheEnginesOwnFigure) {
  const struct {
    const char* name;
    const char* script;
  } rows[] = {
      {"fresh engine", "0"},
      {"small objects", "var o = []; for (var i = 0; i < 50000; i++) o.push({n: i});"},
      {"large items",
       "var a = []; for (var i = 0; i < 20; i++) a.push(new Array(200000).fill(i));"},
      {"string data", "var s = 'x'; for (var i = 0; i < 22; i++) s = s + s; s.charCodeAt(5);"},
  };
  QJSEngine engine;
  const ScriptHeap heap(engine);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(engine.evaluate(QString::fromUtf8(row.script)).isError());
    std::optional<uint64_t> sampled;
    // The thread is joined at once, so `sampled` is written before it is read, and the engine is
    // idle while it is sampled; that is why the two figures must be exactly equal.
    std::thread([&] { sampled = heap.Sample(); }).join();
    ASSERT_TRUE(sampled.has_value());
    EXPECT_EQ(*sampled, heap.BytesOnOwnThread());
  }
  // What the rows allocated shows: tens of MiB, not a constant.
  EXPECT_GT(heap.BytesOnOwnThread(), uint64_t{20} << 20);
}

// Here the sample races the running script. Sample() may return nothing, which is counted as
// refused. The test only requires that some sample exceeds the starting size and that the largest
// stays within 64 MiB of the final exact figure.
TEST(ScriptHeap, SamplingWhileTheScriptAllocatesNeverFaultsAndSeesItGrow) {
  QJSEngine engine;
  const ScriptHeap heap(engine);
  const uint64_t atStart = heap.BytesOnOwnThread();
  std::atomic<bool> done{false};
  uint64_t largest = 0;
  int refused = 0;
  int taken = 0;
  std::thread watcher([&] {
    while (!done.load()) {
      const std::optional<uint64_t> bytes = heap.Sample();
      ++taken;
      if (!bytes) {
        ++refused;
        continue;
      }
      largest = std::max(largest, *bytes);
    }
  });
  engine.evaluate(QStringLiteral(
      "var keep = []; for (var i = 0; i < 300; i++) { keep.push(new Array(20000).fill(i)); "
      "keep.push({i: i, s: 'n' + i}); } keep.length"));
  done = true;
  watcher.join();
  EXPECT_GT(largest, atStart) << taken << " samples, " << refused << " refused";
  EXPECT_LE(largest, heap.BytesOnOwnThread() + (uint64_t{64} << 20));
}

}  // namespace
}  // namespace materialserver::pages
