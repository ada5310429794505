// Reading the script engine's heap size, on its thread or from the watchdog's.
#include "servers/materialserver/pages/asp_script_heap.h"

#include <sys/uio.h>
#include <unistd.h>

#include <private/qv4engine_p.h>
#include <private/qv4mm_p.h>
#include <QJSEngine>

#include <array>
#include <vector>

namespace materialserver::pages {
namespace {

using QV4::Chunk;
using QV4::HugeItemAllocator;
using QV4::MemoryManager;

// A vector as the standard library lays it out: first element, one past the last, end of the
// storage. Checked against the exact on-thread figure by the tests.
struct VectorWords {
  uintptr_t begin;
  uintptr_t end;
  uintptr_t storageEnd;
};
static_assert(sizeof(std::vector<Chunk*>) == sizeof(VectorWords));
static_assert(sizeof(std::vector<HugeItemAllocator::HugeChunk>) == sizeof(VectorWords));

using HugeChunk = HugeItemAllocator::HugeChunk;

// Large items whose sizes are read one by one each tick; past this many (each is larger than a
// chunk, so a page holding them is far above any sane limit) they count as one chunk each.
constexpr uint64_t kMostLargeItemsRead = 4096;
// No engine holds this many chunks (it would be terabytes): a count above it is a torn read.
constexpr uint64_t kMostPlausibleEntries = uint64_t{1} << 26;

// Copies `size` bytes at `address` of this process; false when any of it is not mapped.
bool ReadOwnMemory(uintptr_t address, void* into, size_t size) {
  iovec local{into, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The number of elements of a vector, or nullopt when the words are not a consistent vector.
std::optional<uint64_t> EntriesOf(const VectorWords& words, size_t elementSize) {
  if (words.begin > words.end || words.end > words.storageEnd) return std::nullopt;
  if (words.begin == 0 && words.end == 0) return 0;
  const uint64_t bytes = words.end - words.begin;
  if (bytes % elementSize != 0 || bytes / elementSize > kMostPlausibleEntries) return std::nullopt;
  return bytes / elementSize;
}

}  // namespace

ScriptHeap::ScriptHeap(QJSEngine& engine) : m_engine(engine) {
  MemoryManager* const manager = engine.handle()->memoryManager;
  m_at.smallChunks = reinterpret_cast<uintptr_t>(&manager->blockAllocator.chunks);
  m_at.classChunks = reinterpret_cast<uintptr_t>(&manager->icAllocator.chunks);
  m_at.largeItems = reinterpret_cast<uintptr_t>(&manager->hugeItemAllocator.chunks);
  m_at.unmanagedSize = reinterpret_cast<uintptr_t>(&manager->unmanagedHeapSize);
}

uint64_t ScriptHeap::BytesOnOwnThread() const {
  const MemoryManager* const manager = m_engine.handle()->memoryManager;
  return manager->getAllocatedMem() + manager->unmanagedHeapSize;
}

std::optional<uint64_t> ScriptHeap::Sample() const {
  std::array<VectorWords, 3> vectors{};
  uint64_t unmanaged = 0;
  if (!ReadOwnMemory(m_at.smallChunks, &vectors[0], sizeof(VectorWords)) ||
      !ReadOwnMemory(m_at.classChunks, &vectors[1], sizeof(VectorWords)) ||
      !ReadOwnMemory(m_at.largeItems, &vectors[2], sizeof(VectorWords)) ||
      !ReadOwnMemory(m_at.unmanagedSize, &unmanaged, sizeof(unmanaged)))
    return std::nullopt;
  const std::optional<uint64_t> small = EntriesOf(vectors[0], sizeof(Chunk*));
  const std::optional<uint64_t> classes = EntriesOf(vectors[1], sizeof(Chunk*));
  const std::optional<uint64_t> large = EntriesOf(vectors[2], sizeof(HugeChunk));
  // The unmanaged counter is signed arithmetic on a size_t: a wrapped value is a torn update.
  if (!small || !classes || !large || unmanaged > (uint64_t{1} << 48)) return std::nullopt;
  uint64_t bytes = (*small + *classes) * Chunk::DataSize + unmanaged;
  if (*large > kMostLargeItemsRead) return bytes + *large * Chunk::DataSize;
  std::vector<HugeChunk> items(*large);
  if (!items.empty() &&
      !ReadOwnMemory(vectors[2].begin, items.data(), items.size() * sizeof(HugeChunk)))
    return std::nullopt;
  for (const HugeChunk& item : items) {
    if (item.size > (uint64_t{1} << 40)) return std::nullopt;
    bytes += item.size;
  }
  return bytes;
}

}  // namespace materialserver::pages
