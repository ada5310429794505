// iconv-backed conversions between the ANSI code page, UTF-8 and UTF-16.
#include "platform/core/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/utf8_text.h"

namespace platform {
namespace {

// One iconv descriptor, closed on destruction.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (IsOpen()) iconv_close(m_cd);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// Descriptors stay open on their thread for the next conversion between the same code pages:
// opening one looks the converter up anew each time, which costs more than most conversions.
// A descriptor serves one conversion at a time and is reset to its initial state before each.
class IconvCache {
 public:
  // The open descriptor for from -> to, or null when iconv does not know the pair.
  iconv_t Get(const char* to, const char* from) {
    for (Slot& slot : m_slots) {
      if (slot.cd && slot.to == to && slot.from == from) {
        iconv(slot.cd->Get(), nullptr, nullptr, nullptr, nullptr);
        return slot.cd->Get();
      }
    }
    auto cd = std::make_unique<Iconv>(to, from);
    if (!cd->IsOpen()) return nullptr;
    Slot& slot = m_slots[m_next];
    m_next = (m_next + 1) % m_slots.size();
    slot = {to, from, std::move(cd)};
    return slot.cd->Get();
  }

 private:
  struct Slot {
    std::string to;
    std::string from;
    std::unique_ptr<Iconv> cd;
  };
  std::array<Slot, 8> m_slots;
  size_t m_next = 0;
};

iconv_t CachedIconv(const char* to, const char* from) {
  thread_local IconvCache cache;
  return cache.Get(to, from);
}

// How many input bytes one unconvertible character takes.
using CharLength = size_t (*)(const char* at, size_t left);

size_t OneByte(const char*, size_t) { return 1; }

// A UTF-16LE unit, or a surrogate pair when a high surrogate is followed by a low one.
size_t Utf16Char(const char* at, size_t left) {
  if (left < 4) return 2;
  const auto unit = [at](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(at[i])) |
           static_cast<unsigned>(static_cast<unsigned char>(at[i + 1])) << 8;
  };
  const bool isPair = (unit(0) & 0xFC00) == 0xD800 && (unit(2) & 0xFC00) == 0xDC00;
  return isPair ? 4 : 2;
}

// Converts the whole input; on an unconvertible or invalid sequence either fails or emits
// `replacement` (already in the target encoding) and skips one input character.
std::optional<std::string> Convert(std::string_view in, const char* from, const char* to,
                                   Unmappable unmappable, std::string_view replacement,
                                   CharLength charLength) {
  const iconv_t cd = CachedIconv(to, from);
  if (cd == nullptr) return std::nullopt;
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t outUsed = 0;
  for (;;) {
    char* outPtr = out.data() + outUsed;
    size_t outLeft = out.size() - outUsed;
    const size_t rc = iconv(cd, inLeft ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
    outUsed = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ: not valid or not representable; EINVAL: cut short at the end.
    if (unmappable == Unmappable::kFail) return std::nullopt;
    const size_t skip = std::min(inLeft, charLength(inPtr, inLeft));
    inPtr += skip;
    inLeft -= skip;
    if (out.size() - outUsed < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    std::memcpy(out.data() + outUsed, replacement.data(), replacement.size());
    outUsed += replacement.size();
    if (inLeft == 0) break;
  }
  out.resize(outUsed);
  return out;
}

std::string_view AsBytes(std::u16string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

std::u16string FromBytes(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  return text;
}

}  // namespace

std::string AnsiCodePageName() {
  const char* chosen = std::getenv(kAnsiCodePageVariable);
  return chosen && *chosen ? chosen : kDefaultAnsiCodePage;
}

std::optional<std::string> AnsiToUtf8(std::string_view ansi) {
  return Convert(ansi, AnsiCodePageName().c_str(), "UTF-8", Unmappable::kFail, {}, OneByte);
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, Unmappable unmappable) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  const std::string ansi = AnsiCodePageName();
  if (unmappable == Unmappable::kFail)
    return Convert(utf8, "UTF-8", ansi.c_str(), unmappable, {}, OneByte);
  // Replace whole characters: go through UTF-16 so one unmappable character gives one '?'.
  const std::optional<std::string> wide =
      Convert(utf8, "UTF-8", "UTF-16LE", Unmappable::kFail, {}, OneByte);
  if (!wide) return std::nullopt;
  return Utf16ToAnsi(FromBytes(*wide), unmappable);
}

std::optional<std::u16string> AnsiToUtf16(std::string_view ansi, Unmappable unmappable) {
  static constexpr char kReplacementUtf16Le[] = {'\xFD', '\xFF'};
  const std::optional<std::string> bytes =
      Convert(ansi, AnsiCodePageName().c_str(), "UTF-16LE", unmappable,
              std::string_view(kReplacementUtf16Le, 2), OneByte);
  if (!bytes) return std::nullopt;
  return FromBytes(*bytes);
}

std::optional<std::string> Utf16ToAnsi(std::u16string_view utf16, Unmappable unmappable) {
  return Convert(AsBytes(utf16), "UTF-16LE", AnsiCodePageName().c_str(), unmappable, "?",
                 Utf16Char);
}

std::optional<std::string> ConvertText(std::string_view bytes, const char* fromCode,
                                       const char* toCode, Unmappable unmappable) {
  return Convert(bytes, fromCode, toCode, unmappable, "?", OneByte);
}

std::vector<size_t> AnsiCharacterLengths(std::string_view ansi) {
  // Every ANSI code page keeps ASCII as it is, so a text of ASCII bytes alone needs no iconv.
  const bool isAscii = std::all_of(ansi.begin(), ansi.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (isAscii) return std::vector<size_t>(ansi.size(), 1);
  std::vector<size_t> lengths;
  lengths.reserve(ansi.size());
  const Iconv cd("UTF-32LE", AnsiCodePageName().c_str());
  constexpr size_t kLongestCharacter = 4;  // GB18030's four-byte sequences
  for (size_t at = 0; at < ansi.size();) {
    size_t length = 1;
    if (cd.IsOpen() && static_cast<unsigned char>(ansi[at]) >= 0x80) {
      // The shortest prefix that converts whole is one character; a prefix cut inside a character
      // reports EINVAL, an invalid sequence EILSEQ.
      for (size_t tried = 1; tried <= std::min(kLongestCharacter, ansi.size() - at); ++tried) {
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(ansi.data() + at);
        size_t inLeft = tried;
        char out[32];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
            inLeft == 0) {
          length = tried;
          break;
        }
        if (errno != EINVAL) break;
      }
    }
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
  return Convert(bytes, AnsiCodePageName().c_str(), "UTF-8", Unmappable::kReplace, "\xEF\xBF\xBD",
                 OneByte)
      .value_or(std::string());
}

}  // namespace platform
