// BSTR allocation and conversions. The block is malloc'ed and starts with the 4-byte byte
// length, so any module of the process frees what another allocated.
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/code_page.h"
#include "platform/core/utf8_text.h"

namespace platform::com {

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);
// The byte length must fit the 32-bit prefix, with room for the terminator.
constexpr size_t kMaxBytes = std::numeric_limits<uint32_t>::max() - kPrefixBytes - sizeof(OLECHAR);

uint32_t* PrefixOf(BSTR text) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefixBytes);
}

// A block for `byteLength` bytes of text plus a zero unit, its prefix set; the text is zeroed.
BSTR AllocateBytes(size_t byteLength) {
  if (byteLength > kMaxBytes) return nullptr;
  // Round the terminator up to a whole unit after an odd byte length.
  char* block = static_cast<char*>(std::calloc(1, kPrefixBytes + byteLength + 2 * sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t prefix = static_cast<uint32_t>(byteLength);
  std::memcpy(block, &prefix, sizeof prefix);
  return reinterpret_cast<BSTR>(block + kPrefixBytes);
}

size_t UnitLength(const OLECHAR* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

constexpr char16_t kReplacementChar = platform::kReplacementCharacter;

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  BSTR result = AllocateBytes(size_t{length} * sizeof(OLECHAR));
  if (result != nullptr && text != nullptr)
    std::memcpy(result, text, size_t{length} * sizeof(OLECHAR));
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  const size_t length = UnitLength(text);
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) {
  BSTR result = AllocateBytes(byteLength);
  if (result != nullptr && bytes != nullptr) std::memcpy(result, bytes, byteLength);
  return result;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (target == nullptr) return 0;
  // Copy first: `text` may point into the old string.
  BSTR replacement = SysAllocStringLen(text, length);
  if (replacement == nullptr) return 0;
  SysFreeString(*target);
  *target = replacement;
  return 1;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (target == nullptr) return 0;
  if (text == nullptr) {
    SysFreeString(*target);
    *target = nullptr;
    return 1;
  }
  const size_t length = UnitLength(text);
  if (length > kMaxBytes / sizeof(OLECHAR)) return 0;
  return SysReAllocStringLen(target, text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(PrefixOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t prefix = 0;
  std::memcpy(&prefix, PrefixOf(text), sizeof prefix);
  return prefix;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

std::u16string_view BstrView(BSTR text) {
  if (text == nullptr) return {};
  return {text, SysStringLen(text)};
}

BSTR AllocBstr(std::u16string_view text) {
  if (text.size() > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::string BstrToAnsi(BSTR text) {
  const std::u16string_view wide = BstrView(text);
  if (std::optional<std::string> ansi = platform::Utf16ToAnsi(wide, platform::Unmappable::kReplace))
    return std::move(*ansi);
  // The code page could not be opened at all: keep ASCII, as every ANSI code page does.
  std::string fallback;
  for (const char16_t unit : wide) fallback += unit < 0x80 ? static_cast<char>(unit) : '?';
  return fallback;
}

BSTR AnsiToBstr(std::string_view ansi) {
  if (std::optional<std::u16string> wide =
          platform::AnsiToUtf16(ansi, platform::Unmappable::kReplace))
    return AllocBstr(*wide);
  std::u16string fallback;
  for (const char byte : ansi)
    fallback +=
        static_cast<unsigned char>(byte) < 0x80 ? static_cast<char16_t>(byte) : kReplacementChar;
  return AllocBstr(fallback);
}

std::string BstrToUtf8(BSTR text) { return platform::Utf16ToUtf8(BstrView(text)); }

BSTR Utf8ToBstr(std::string_view utf8) { return AllocBstr(platform::Utf8ToUtf16(utf8)); }

}  // namespace platform::com
