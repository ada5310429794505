// Buffers of a bulk read and the bounded reading of one value.
#include "pelloq/bulk_result.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <random>

namespace pelloq {

namespace {

constexpr size_t kMarkedBlock = 4096;
constexpr size_t kMarkerSize = 8;

// Where block `block`'s marker lies in an area of `size` bytes (the last block may be short).
size_t MarkerOffset(size_t block, size_t size) {
  return std::min((block + 1) * kMarkedBlock, size) - kMarkerSize;
}

// The marker of block `block`: unknown outside the process, and different in every block.
uint64_t Marker(size_t block) {
  static const uint64_t secret = []() -> uint64_t {
    try {
      std::random_device device;
      return (uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {  // no random source: the clock and where we were loaded
      return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             reinterpret_cast<uintptr_t>(&MarkerOffset);
    }
  }();
  return (secret + block * 0x9E3779B97F4A7C15ull) | 1;  // never all zeros
}

size_t BlockCount(size_t size) { return (size + kMarkedBlock - 1) / kMarkedBlock; }

}  // namespace

BulkResult::BulkResult(int32_t recordNum, int32_t fieldCount)
    : m_recordNum(recordNum),
      m_fieldCount(fieldCount),
      m_dataSize(size_t(recordNum) * kBytesPerRecord),
      m_entryCount(size_t(recordNum) * size_t(fieldCount)),
      m_entries(new FieldEntry[m_entryCount]()) {}

std::unique_ptr<BulkResult> BulkResult::Create(int32_t recordNum, int32_t fieldCount,
                                               std::unique_ptr<BulkResult> previous) {
  static_assert(int64_t{kMaxRecordsPerRead} * kBytesPerRecord <= INT32_MAX,
                "the data area size travels as an int32");
  static_assert(kBytesPerRecord % kMarkerSize == 0, "markers are whole within the area");
  if (recordNum <= 0 || recordNum > kMaxRecordsPerRead || fieldCount <= 0) return nullptr;
  try {
    std::unique_ptr<BulkResult> result(new BulkResult(recordNum, fieldCount));
    if (previous && previous->m_dataSize == result->m_dataSize) {
      previous->EndReply();  // a reply that was never ended may have left markers
      result->m_data = std::move(previous->m_data);
      result->m_dirtyEnd = previous->m_dirtyEnd;
    } else {
      previous.reset();  // before the new area: the two need not be held at once
      result->m_data.reset(new char[result->m_dataSize]());
    }
    result->PrepareForReply();
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void BulkResult::PrepareForReply() {
  std::memset(m_data.get(), 0, m_dirtyEnd);
  for (size_t block = 0; block < BlockCount(m_dataSize); ++block) {
    const uint64_t marker = Marker(block);
    std::memcpy(m_data.get() + MarkerOffset(block, m_dataSize), &marker, kMarkerSize);
  }
  m_dirtyEnd = m_dataSize;  // until the reply has been measured
}

void BulkResult::EndReply() {
  if (m_replyEnded || !m_data) return;
  m_replyEnded = true;
  // The reply wrote from the start of the area up to somewhere before the first marker it left;
  // past that marker everything is zero once the markers are cleared. A marker left before a
  // changed one would mean the reply skipped bytes: the block after the last changed marker
  // bounds that too.
  const size_t blocks = BlockCount(m_dataSize);
  m_dirtyEnd = std::min(kMarkedBlock, m_dataSize);
  for (size_t block = 0; block < blocks; ++block) {
    char* const at = m_data.get() + MarkerOffset(block, m_dataSize);
    const uint64_t marker = Marker(block);
    if (std::memcmp(at, &marker, kMarkerSize) == 0) {
      std::memset(at, 0, kMarkerSize);
    } else {
      m_dirtyEnd = std::min((block + 2) * kMarkedBlock, m_dataSize);
    }
  }
}

void BulkResult::SetReturnedRecords(int32_t returned) {
  EndReply();
  m_returnedRecords = std::clamp(returned, 0, m_recordNum);
}

std::string BulkResult::FieldValue(int32_t column, int32_t row) const {
  if (column < 0 || column >= m_fieldCount || row < 0 || row >= m_returnedRecords) return {};
  const FieldEntry& entry = m_entries[size_t(row) * size_t(m_fieldCount) + size_t(column)];
  if (entry.offset < 0 || entry.length < 0 || entry.length >= kMaxValueLength) return {};
  if (size_t(entry.offset) >= m_dataSize) return {};
  const char* start = m_data.get() + entry.offset;
  const size_t available = std::min(size_t(entry.length), m_dataSize - size_t(entry.offset));
  std::string_view value(start, strnlen(start, available));
  const size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  value = value.substr(first, value.find_last_not_of(' ') - first + 1);
  return std::string(value);
}

}  // namespace pelloq
