// The ANSI code page on Windows: the system's own (GetACP), converted with MultiByteToWideChar and
// WideCharToMultiByte. Other code pages are named as iconv names them ("GB2312", "BIG5", "CP936").
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/core/ascii_case.h"
#include "platform/core/code_page.h"
#include "platform/core/utf8_text.h"

namespace platform {
namespace {

// A code page of the conversion calls, or UTF-16 itself.
constexpr UINT kUtf16 = 1200;

std::optional<UINT> CodePageNumber(std::string_view name) {
  struct Known {
    const char* name;
    UINT number;
  };
  static constexpr Known kKnown[] = {
      {"UTF-8", CP_UTF8},  {"UTF8", CP_UTF8},      {"UTF-16LE", kUtf16}, {"GB2312", 936},
      {"GBK", 936},        {"GB18030", 54936},     {"BIG5", 950},        {"BIG-5", 950},
      {"SHIFT_JIS", 932},  {"ISO-8859-1", 28591},  {"LATIN1", 28591},    {"ASCII", 20127},
      {"US-ASCII", 20127}, {"WINDOWS-1252", 1252},
  };
  for (const Known& known : kKnown)
    if (EqualsIgnoringAsciiCase(name, known.name)) return known.number;
  if (name.size() > 2 && EqualsIgnoringAsciiCase(name.substr(0, 2), "CP")) {
    UINT number = 0;
    for (const char c : name.substr(2)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<UINT>(c - '0');
    }
    return number;
  }
  return std::nullopt;
}

// The byte length of the character at the start of text, in a code page of one or two bytes.
size_t CharacterLength(UINT codePage, std::string_view text) {
  if (text.size() >= 2 && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[0]))) return 2;
  return 1;
}

// Bytes to UTF-16, whole characters at a time so that bytes the code page cannot decode become
// U+FFFD one character each (with kReplace) instead of failing the text.
std::optional<std::u16string> Decode(std::string_view bytes, UINT codePage, Unmappable unmappable) {
  if (codePage == kUtf16) {
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
  }
  std::u16string text;
  if (bytes.empty()) return text;
  const auto run = [&](std::string_view part) -> bool {
    const int size = static_cast<int>(part.size());
    const int needed =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, part.data(), size, nullptr, 0);
    if (needed <= 0) return false;
    const size_t at = text.size();
    text.resize(at + static_cast<size_t>(needed));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, part.data(), size,
                        reinterpret_cast<wchar_t*>(text.data() + at), needed);
    return true;
  };
  if (run(bytes)) return text;
  if (unmappable == Unmappable::kFail) return std::nullopt;
  text.clear();
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = codePage == CP_UTF8 ? DecodeUtf8Char(bytes, at).length
                                              : CharacterLength(codePage, bytes.substr(at));
    if (!run(bytes.substr(at, length))) text.push_back(u'\uFFFD');
    at += length;
  }
  return text;
}

// UTF-16 to bytes. A character the code page cannot hold fails (kFail) or becomes '?' (kReplace):
// the call's own best-fit mapping would turn it into a look-alike, which is neither.
std::optional<std::string> Encode(std::u16string_view text, UINT codePage, Unmappable unmappable) {
  if (codePage == kUtf16)
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::string bytes;
  const auto run = [&](std::u16string_view part) -> bool {
    const auto* wide = reinterpret_cast<const wchar_t*>(part.data());
    const int size = static_cast<int>(part.size());
    // UTF-8 and GB18030 take no "used default" flag; they hold every character anyway.
    const bool canReplace = codePage != CP_UTF8 && codePage != 54936;
    BOOL usedDefault = FALSE;
    const DWORD flags = canReplace ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    const int needed = WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, nullptr,
                                           canReplace ? &usedDefault : nullptr);
    if (needed <= 0 || usedDefault) return false;
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(needed));
    WideCharToMultiByte(codePage, flags, wide, size, bytes.data() + at, needed, nullptr, nullptr);
    return true;
  };
  if (text.empty() || run(text)) return bytes;
  if (unmappable == Unmappable::kFail) return std::nullopt;
  bytes.clear();
  for (size_t at = 0; at < text.size();) {
    const bool isPair =
        at + 1 < text.size() && (text[at] & 0xFC00) == 0xD800 && (text[at + 1] & 0xFC00) == 0xDC00;
    const size_t length = isPair ? 2 : 1;
    if (!run(text.substr(at, length))) bytes.push_back('?');
    at += length;
  }
  return bytes;
}

std::optional<std::string> Convert(std::string_view bytes, std::string_view from,
                                   std::string_view to, Unmappable unmappable) {
  const std::optional<UINT> fromPage = CodePageNumber(from);
  const std::optional<UINT> toPage = CodePageNumber(to);
  if (!fromPage || !toPage) return std::nullopt;
  const std::optional<std::u16string> text = Decode(bytes, *fromPage, unmappable);
  if (!text) return std::nullopt;
  return Encode(*text, *toPage, unmappable);
}

}  // namespace

std::string AnsiCodePageName() { return "CP" + std::to_string(GetACP()); }

std::optional<std::string> AnsiToUtf8(std::string_view ansi) {
  const std::optional<std::u16string> text = Decode(ansi, CP_ACP, Unmappable::kFail);
  if (!text) return std::nullopt;
  return Encode(*text, CP_UTF8, Unmappable::kFail);
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, Unmappable unmappable) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  const std::optional<std::u16string> text = Decode(utf8, CP_UTF8, Unmappable::kFail);
  if (!text) return std::nullopt;
  return Encode(*text, CP_ACP, unmappable);
}

std::optional<std::u16string> AnsiToUtf16(std::string_view ansi, Unmappable unmappable) {
  return Decode(ansi, CP_ACP, unmappable);
}

std::optional<std::string> Utf16ToAnsi(std::u16string_view utf16, Unmappable unmappable) {
  return Encode(utf16, CP_ACP, unmappable);
}

std::optional<std::string> ConvertText(std::string_view bytes, const char* fromCode,
                                       const char* toCode, Unmappable unmappable) {
  return Convert(bytes, fromCode, toCode, unmappable);
}

std::vector<size_t> AnsiCharacterLengths(std::string_view ansi) {
  std::vector<size_t> lengths;
  lengths.reserve(ansi.size());
  for (size_t at = 0; at < ansi.size();) {
    const size_t length = CharacterLength(CP_ACP, ansi.substr(at));
    lengths.push_back(length);
    at += length;
  }
  return lengths;
}

std::string DecodeTextFile(std::string_view bytes) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (IsValidUtf8(bytes)) {
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    return std::string(bytes);
  }
  const std::optional<std::u16string> text = Decode(bytes, CP_ACP, Unmappable::kReplace);
  return text ? Encode(*text, CP_UTF8, Unmappable::kReplace).value_or(std::string())
              : std::string();
}

}  // namespace platform
