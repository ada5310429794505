// GUIDs as braced registry text.
#include "platform/com/guid_text.h"

#include <charconv>
#include <cstdio>

namespace platform::com {

std::string GuidToString(const GUID& guid) {
  // The braced form is 38 characters, so the terminating null fills the 39-byte buffer exactly; %X
  // with field widths zero-pads each group in upper case.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  // {8-4-4-4-12}: 38 characters with the braces.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  // Braces sit at 0 and 37, so the dashes after the 8, 4, 4 and 4 digit groups fall at 9, 14, 19
  // and 24.
  for (const size_t dash : {9u, 14u, 19u, 24u})
    if (text[dash] != '-') return std::nullopt;
  const auto hex = [&](size_t at, size_t digits, auto* out) {
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + digits, *out, 16);
    // Requiring every digit to be consumed rejects a field such as "12G4", where parsing stops
    // early.
    return error == std::errc() && end == begin + digits;
  };
  GUID guid{};
  bool isValid = hex(1, 8, &guid.Data1) && hex(10, 4, &guid.Data2) && hex(15, 4, &guid.Data3);
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; isValid && i < 8; ++i) isValid = hex(kByteAt[i], 2, &guid.Data4[i]);
  if (!isValid) return std::nullopt;
  return guid;
}

}  // namespace platform::com
