// UTF-8 for the whole suite: one decoder, one encoder and one rule for bad input. A sequence
// that is not well-formed UTF-8 (a stray or missing continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF) counts as one bad character as long as its longest valid
// beginning, at least one byte, as Unicode recommends; converting texts turn it into U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t codePoint;  // kReplacementCharacter when the sequence is bad
  size_t length;       // bytes it takes, 1 to 4 (a bad one too)
  bool isValid;
};

// The character at text[at]; `at` must be inside the text.
Utf8Char DecodeUtf8Char(std::string_view text, size_t at);

// Appends the UTF-8 form of codePoint; a surrogate or a value past U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

bool IsValidUtf8(std::string_view text);

// The text with every bad sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view text);

// UTF-8 to UTF-16; every bad sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
