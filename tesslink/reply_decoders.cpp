// Counted replies: every length and count in them is the server's claim, bounded here by the
// bytes that arrived and by the room the caller gave.
#include "tesslink/reply_decoders.h"

#include <algorithm>
#include <cassert>

#include "tesslink/wire_format.h"

namespace tesslink {
namespace {

// The bytes of the body from offset on (none when the body is shorter).
size_t BytesFrom(const Reply& reply, size_t offset) {
  const size_t size = reply.Body().size();
  return size > offset ? size - offset : 0;
}

// Copies min(claimed, available) bytes from offset to text and terminates it; returns the count.
size_t CopyCountedText(const Reply& reply, size_t offset, int32_t claimed, char* text) {
  const size_t length =
      std::min(static_cast<size_t>(std::max(claimed, 0)), BytesFrom(reply, offset));
  if (text != nullptr) {
    reply.CopyTo(offset, text, length);
    text[length] = '\0';
  }
  return length;
}

}  // namespace

int32_t DeliverCountedText(const Reply& reply, char* text, EmptyReply empty) {
  if (!reply.IsOk()) return reply.Result();
  if (!reply.HasBody()) {
    if (text != nullptr && empty == EmptyReply::kClearsText) text[0] = '\0';
    return 0;
  }
  return static_cast<int32_t>(CopyCountedText(reply, 4, reply.WordAt(0), text));
}

int32_t DeliverRightTypeText(const Reply& reply, char* text, int32_t capacity) {
  assert(capacity >= 0);
  if (!reply.IsOk()) return reply.Result();
  if (!reply.HasBody()) return 0;
  const int32_t result = reply.WordAt(0);
  if (result < 0) {
    if (text != nullptr) text[0] = '\0';
    return result;
  }
  const int32_t claimed = reply.WordAt(4);
  if (claimed > capacity) return kNoUsableReply;
  CopyCountedText(reply, 8, claimed, text);
  return result;
}

int32_t DeliverBulkRecords(const Reply& reply, int32_t recordNum, int32_t fieldCount,
                           const BulkRecordOutputs& out) {
  assert(recordNum >= 0 && fieldCount >= 0);
  constexpr size_t kEntriesOffset = 8;  // after n and the data-length word
  constexpr size_t kEntrySize = 8;
  if (!reply.IsOk()) return reply.Result();
  const int32_t records = reply.WordAt(0);
  if (records > 0) {
    if (records > recordNum) return kNoUsableReply;
    const size_t entryCount = static_cast<size_t>(records) * static_cast<size_t>(fieldCount);
    const size_t dataOffset = kEntriesOffset + entryCount * kEntrySize;
    const std::span<const std::byte> body = reply.Body();
    if (dataOffset > body.size()) return kNoUsableReply;
    if (out.entries != nullptr) {
      for (size_t i = 0; i < entryCount; ++i) {
        const std::byte* at = body.data() + kEntriesOffset + i * kEntrySize;
        out.entries[i] = FieldEntry{ReadI32Le(at), ReadI32Le(at + 4)};
      }
    }
    // The body is never longer than the reply capacity, so the data area fits the data buffer.
    if (out.data != nullptr) reply.CopyTo(dataOffset, out.data, body.size() - dataOffset);
  }
  if (out.dataLength != nullptr) *out.dataLength = reply.WordAt(4);
  return records;
}

int32_t DeliverLinkUsers(const Reply& reply, int32_t count, LinkUserInfo* records) {
  constexpr size_t kRecordsOffset = 4;
  if (!reply.HasBody()) return 0;
  const int32_t delivered = reply.WordAt(0);
  if (delivered > 0) {
    const size_t size = static_cast<size_t>(delivered) * sizeof(LinkUserInfo);
    if (delivered > count || size > BytesFrom(reply, kRecordsOffset)) return 0;
    if (records != nullptr) reply.CopyTo(kRecordsOffset, records, size);
  }
  return delivered;
}

}  // namespace tesslink
