// Byte-level rules of the wire: little-endian i32 words, fixed text fields, the header sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesslink {

inline constexpr size_t kHeaderSize = 12;        // RequestHeader and ReplyHeader alike
inline constexpr size_t kReplyLengthOffset = 4;  // the reply's total length, header included
inline constexpr size_t kMaxSqlBytes = 10240;    // longer SQL texts are cut to this
inline constexpr int32_t kMaxBulkFields = 256;   // field numbers one bulk request may carry

// The i32 at `at`, little-endian whatever the host's byte order.
inline int32_t ReadI32Le(const std::byte* at) {
  const uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  return static_cast<int32_t>(value);
}

inline void WriteI32Le(std::byte* at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>(bits >> (8 * i));
}

}  // namespace tesslink
