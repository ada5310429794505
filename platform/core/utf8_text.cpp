// The suite's UTF-8 decoder and encoder.
#include "platform/core/utf8_text.h"

namespace platform {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Char DecodeUtf8Char(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  // ASCII is returned at once as a single valid byte.
  if (lead < 0x80) return {lead, 1, true};
  // The lead byte fixes the length and the range of the second byte, which rules out overlong
  // forms, surrogates and values past U+10FFFF before anything is added up.
  size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  char32_t value = 0;
  // For example, "é" is C3 A9: value starts as 0x03, and the loop gives (0x03 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    // A stray continuation byte, an overlong lead (C0, C1) or a lead past F4 counts as one bad
    // byte.
    return {kReplacementCharacter, 1, false};
  }
  const size_t available = text.size() - at;
  for (size_t k = 1; k < length; ++k) {
    // The length returned is the number of bytes checked so far, so only the valid beginning is
    // used up. E2 82 at the text's end gives length 2, while E0 80 gives length 1 because 80 is
    // below the A0 that E0 needs; the failing byte then starts the next character.
    if (k >= available) return {kReplacementCharacter, k, false};
    const unsigned char next = byte(k);
    const bool fits = k == 1 ? next >= secondLow && next <= secondHigh : IsContinuation(next);
    if (!fits) return {kReplacementCharacter, k, false};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length, true};
}

void AppendUtf8(std::string& out, char32_t c) {
  // The ranges that follow are the 1-, 2-, 3- and 4-byte forms. U+20AC gives E2 82 AC: 0x20AC >>
  // 12 = 2, (0x20AC >> 6) & 0x3F = 0x02, and 0x20AC & 0x3F = 0x2C.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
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

bool IsValidUtf8(std::string_view text) {
  // Stepping by each character's length lets the decoder resync after a bad sequence; empty text
  // counts as valid.
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8Char(text, i);
    if (!c.isValid) return false;
    i += c.length;
  }
  return true;
}

std::string RepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8Char(text, i);
    // Valid characters are copied byte for byte. Each bad sequence, however many bytes the decoder
    // used, becomes one U+FFFD of three bytes.
    if (c.isValid)
      out.append(text.substr(i, c.length));
    else
      AppendUtf8(out, kReplacementCharacter);
    i += c.length;
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8Char(text, i);
    // Bad sequences arrive as U+FFFD and take the single-unit branch. U+1F600 becomes D83D DE00:
    // 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF = 0x200.
    if (c.codePoint >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c.codePoint - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c.codePoint - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c.codePoint);
    }
    i += c.length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool isHigh = c >= 0xD800 && c <= 0xDBFF;
    // A pair is joined only when a high surrogate is followed by a low one; a lone low surrogate
    // goes to AppendUtf8 as it stands.
    if (isHigh && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // an unpaired surrogate comes out as U+FFFD
  }
  return out;
}

}  // namespace platform
