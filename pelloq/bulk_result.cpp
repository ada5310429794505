// Buffers of a bulk read and the bounded reading of one value.
#include "pelloq/bulk_result.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pelloq {

BulkResult::BulkResult(int32_t recordNum, int32_t fieldCount)
    : m_recordNum(recordNum),
      m_fieldCount(fieldCount),
      m_dataSize(size_t(recordNum) * kBytesPerRecord),
      m_entryCount(size_t(recordNum) * size_t(fieldCount)),
      m_data(new char[m_dataSize]()),
      m_entries(new FieldEntry[m_entryCount]()) {}

std::unique_ptr<BulkResult> BulkResult::Create(int32_t recordNum, int32_t fieldCount) {
  static_assert(int64_t{kMaxRecordsPerRead} * kBytesPerRecord <= INT32_MAX,
                "the data area size travels as an int32");
  if (recordNum <= 0 || recordNum > kMaxRecordsPerRead || fieldCount <= 0) return nullptr;
  try {
    return std::unique_ptr<BulkResult>(new BulkResult(recordNum, fieldCount));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void BulkResult::SetReturnedRecords(int32_t returned) {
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
