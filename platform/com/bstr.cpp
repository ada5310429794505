// BSTR allocation and conversions. The block is malloc'ed and starts with the 4-byte byte
// length, so any module of the process frees what another allocated.
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/code_page.h"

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

constexpr char16_t kReplacementChar = 0xFFFD;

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

std::string BstrToUtf8(BSTR text) {
  const std::u16string_view wide = BstrView(text);
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';  // an unpaired surrogate has no UTF-8 form
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

BSTR Utf8ToBstr(std::string_view utf8) {
  std::u16string wide;
  wide.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    }
    bool isValid = length > 0 && i + length <= utf8.size();
    for (size_t k = 1; isValid && k < length; ++k) {
      isValid = (byte(k) & 0xC0) == 0x80;
      c = (c << 6) | (byte(k) & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    isValid = isValid && c >= kMinimum[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!isValid) {
      wide += kReplacementChar;
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(c);
    }
    i += length;
  }
  return AllocBstr(wide);
}

}  // namespace platform::com
