/*
 * Tests the UTF-8 helpers on both sides of every encoded-length boundary and on each way a byte
 * sequence can be malformed. Valid text must pass IsValidUtf8, come back unchanged from RepairUtf8
 * and survive a round trip through UTF-16. Malformed input turns into U+FFFD by one rule shared by
 * repair, conversion and the length DecodeUtf8Char reports. The encoder refuses surrogates and
 * values past U+10FFFF.
 */
#include "platform/core/utf8_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Rows sit on the first and last code point of each encoded length and on both sides of the
// surrogate range, where an off-by-one in a range check would show.
TEST(Utf8Text, WellFormedTextPassesUnchangedAtEveryLengthBoundary) {
  const struct {
    const char* name;
    std::string text;
    std::u16string utf16;
  } rows[] = {
      {"empty", "", u""},
      {"U+007F, last of one byte", "a\x7F", u"a\u007F"},
      {"U+0080, first of two bytes", "\xC2\x80", u"\u0080"},
      {"U+07FF, last of two bytes", "\xDF\xBF", u"\u07FF"},
      {"U+0800, first of three bytes", "\xE0\xA0\x80", u"\u0800"},
      {"U+D7FF, below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"U+E000, above the surrogates", "\xEE\x80\x80", u"\uE000"},
      {"U+FFFF, last of three bytes", "\xEF\xBF\xBF", u"\uFFFF"},
      {"U+10000, first of four bytes", "\xF0\x90\x80\x80", u"\U00010000"},
      {"U+10FFFF, the last character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"mixed", "A é 中 😀", u"A é 中 😀"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(IsValidUtf8(row.text));
    EXPECT_EQ(RepairUtf8(row.text), row.text);
    EXPECT_EQ(Utf8ToUtf16(row.text), row.utf16);
    EXPECT_EQ(Utf16ToUtf8(row.utf16), row.text);
  }
}

// A bad sequence becomes one U+FFFD covering only the bytes that could still begin a valid
// character, and decoding restarts at the next byte. E4 B8 cut by the end is one replacement. E0
// 80 80 gives three, because 80 can never follow E0, so E0 stands alone and each 80 is stray.
TEST(Utf8Text, EachBadSequenceIsOneReplacementAsLongAsItsValidBeginning) {
  const struct {
    const char* name;
    std::string bytes;
    std::string repaired;
  } rows[] = {
      {"stray continuation byte", "a\x80z", "a\uFFFDz"},
      {"two stray continuation bytes", "\xBF\xBF", "\uFFFD\uFFFD"},
      {"overlong two-byte slash", "a\xC0\xAFz", "a\uFFFD\uFFFDz"},
      {"C1 lead", "\xC1\xBF", "\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate D800", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 lead", "\xF5\x80", "\uFFFD\uFFFD"},
      {"FF byte", "x\xFFy", "x\uFFFDy"},
      {"three-byte form cut by the end", "ok\xE4\xB8", "ok\uFFFD"},
      {"four-byte form cut by ASCII",
       "\xF0\x9F\x98"
       "A",
       "\uFFFD"
       "A"},
      {"three-byte form cut by a new lead", "\xE4\xE4\xB8\xAD", "\uFFFD中"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(IsValidUtf8(row.bytes));
    EXPECT_EQ(RepairUtf8(row.bytes), row.repaired);
    // Every conversion follows the same rule.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(row.bytes)), row.repaired);
  }
}

TEST(Utf8Text, DecoderReportsLengthAndValidity) {
  const std::string text = "\xE4\xB8\xAD\xE4\xB8";
  const Utf8Char first = DecodeUtf8Char(text, 0);
  EXPECT_EQ(first.codePoint, U'中');
  EXPECT_EQ(first.length, 3u);
  EXPECT_TRUE(first.isValid);
  // At offset 3 only E4 B8 remain. A length of 2 tells the caller to pass both cut bytes as one
  // replacement, the same count RepairUtf8 uses.
  const Utf8Char cut = DecodeUtf8Char(text, 3);
  EXPECT_EQ(cut.codePoint, kReplacementCharacter);
  EXPECT_EQ(cut.length, 2u);
  EXPECT_FALSE(cut.isValid);
}

// Unpaired surrogates, including a low one before a high one, and values over U+10FFFF each become
// one U+FFFD, as UTF-8 has no form for them.
TEST(Utf8Text, EncoderRefusesWhatHasNoUtf8Form) {
  const struct {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } rows[] = {
      {"lone high surrogate", u"a\xD800z", "a\uFFFDz"},
      {"lone low surrogate", u"\xDC00", "\uFFFD"},
      {"high surrogate at the end", u"x\xDBFF", "x\uFFFD"},
      {"pair in the wrong order", u"\xDC00\xD800", "\uFFFD\uFFFD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8);
  }
  std::string out;
  // AppendUtf8 takes raw code points, so the same refusal applies there: each of the two calls
  // appends one replacement.
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace platform
