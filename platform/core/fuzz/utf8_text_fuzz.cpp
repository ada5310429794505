// Arbitrary bytes through the UTF-8 decoder and encoder: repaired text is valid and keeps valid
// input as it is, and every conversion applies the same rule for bad input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/utf8_text.h"

namespace {
constexpr size_t kMaxInputSize = 1 << 14;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string repaired = platform::RepairUtf8(bytes);
  if (!platform::IsValidUtf8(repaired)) abort();
  if (platform::IsValidUtf8(bytes) != (repaired == bytes)) abort();
  if (platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes)) != repaired) abort();
  size_t characters = 0;
  for (size_t i = 0; i < bytes.size(); ++characters) {
    const platform::Utf8Char c = platform::DecodeUtf8Char(bytes, i);
    if (c.length < 1 || c.length > 4 || c.length > bytes.size() - i) abort();
    i += c.length;
  }
  if (platform::Utf8ToUtf16(bytes).size() < characters) abort();
  return 0;
}
