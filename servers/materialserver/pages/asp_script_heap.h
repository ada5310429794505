// The size of one script engine's heap: the memory manager's chunks, its large items and the
// string and buffer data its objects hold. The engine exposes no heap limit of its own, so the
// watchdog compares this size against the page's limit while the page runs.
#pragma once

#include <cstdint>
#include <optional>

class QJSEngine;

namespace materialserver::pages {

class ScriptHeap {
 public:
  // Must be made on the engine's own thread; `engine` outlives the object.
  explicit ScriptHeap(QJSEngine& engine);

  // Exact, read on the engine's own thread while no script runs.
  uint64_t BytesOnOwnThread() const;

  // Read from any thread while a script may be allocating. The manager's counters are copied
  // through the kernel (process_vm_readv), so a read racing the engine's own writes can neither
  // fault nor be torn into a plausible lie by the compiler; a sample caught in the middle of an
  // update is refused (nullopt) and the next one is taken a tick later. Large items past the
  // first few thousand count at their smallest possible size.
  std::optional<uint64_t> Sample() const;

 private:
  struct Addresses {
    uintptr_t smallChunks = 0;    // std::vector<Chunk*> of the object allocator
    uintptr_t classChunks = 0;    // std::vector<Chunk*> of the internal-class allocator
    uintptr_t largeItems = 0;     // std::vector<HugeChunk>
    uintptr_t unmanagedSize = 0;  // size_t
  };
  QJSEngine& m_engine;
  Addresses m_at;
};

}  // namespace materialserver::pages
