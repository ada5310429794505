// The records of one bulk read: the data area the server filled, the (offset, length) entry of
// every value, and how many records came back. Every value is checked against the buffers before
// it is read, since the entries come from the server.
//
// The data area is reused from read to read, and no value may show bytes that the current reply
// did not write, even when its entry claims more. Clearing the whole area before every read cost
// a tenth of a page's work, while replies mostly fill a few KB, so only the part that earlier
// replies may have written is cleared. How far a reply wrote is not reported (the client library
// copies the data area in one piece from the start of the buffer and gives only the server's
// length word), so it is measured: before the reply, the last 8 bytes of every 4 KB block hold a
// marker made from a process-wide random secret; a reply that reaches a block overwrites its
// marker. Markers the reply left are cleared before any value is read, so the secret never shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "tesslink/tesslink.h"

namespace pelloq {

class BulkResult {
 public:
  // Bytes of data area allowed per requested record, which is also the reply capacity.
  static constexpr int32_t kBytesPerRecord = 10240;
  // The most records one read may ask for: the buffers are sized by it before the server is asked,
  // so a page's number must not make them unbounded (20000 records is about 200 MB).
  static constexpr int32_t kMaxRecordsPerRead = 20000;
  // A value this long or longer is not returned.
  static constexpr int32_t kMaxValueLength = 1024;

  // Buffers for `recordNum` records of `fieldCount` fields, ready for one reply: zeros but for the
  // markers. `previous`, the result this one replaces, lends its data area when that is of the
  // same size. Null when either count is not positive, the record count passes
  // kMaxRecordsPerRead or memory runs out.
  static std::unique_ptr<BulkResult> Create(int32_t recordNum, int32_t fieldCount,
                                            std::unique_ptr<BulkResult> previous = nullptr);

  // The reply writes these before SetReturnedRecords; nothing writes them after it.
  std::span<char> Data() { return {m_data.get(), m_dataSize}; }
  std::span<FieldEntry> Entries() { return {m_entries.get(), m_entryCount}; }
  int32_t RecordNum() const { return m_recordNum; }

  // What the read returned: the number of records, or a negative code (then no record is kept).
  // The first call ends the reply: it clears the markers the reply left and notes how far the
  // reply may have written.
  void SetReturnedRecords(int32_t returned);

  // The bytes of field `column` of returned record `row`, cut at a zero byte and without
  // surrounding spaces; empty for a missing value, a value of kMaxValueLength bytes or more, and a
  // column or row outside the read.
  std::string FieldValue(int32_t column, int32_t row) const;

 private:
  BulkResult(int32_t recordNum, int32_t fieldCount);
  // Clears what earlier replies may have written and sets the markers.
  void PrepareForReply();
  void EndReply();

  int32_t m_recordNum;
  int32_t m_fieldCount;
  int32_t m_returnedRecords = 0;
  size_t m_dataSize;
  size_t m_entryCount;
  std::unique_ptr<char[]> m_data;
  // Bytes from here on are zero, markers aside while a reply is awaited.
  size_t m_dirtyEnd = 0;
  bool m_replyEnded = false;
  std::unique_ptr<FieldEntry[]> m_entries;
};

}  // namespace pelloq
