// The ANSI code page: round trips, refusal of what cannot be represented, text-file decoding.
#include "platform/core/code_page.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

TEST(CodePage, DefaultIsGb18030AndEnvironmentChoosesAnother) {
  {
    ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
    EXPECT_EQ(AnsiCodePageName(), "GB18030");
  }
  ScopedEnv big5("QELDA_ANSI_CODEPAGE", "BIG5");
  EXPECT_EQ(AnsiCodePageName(), "BIG5");
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), std::string("\xA4\xA4"));  // 中 in Big5
}

TEST(CodePage, ChineseTextRoundTripsWithCp936Bytes) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  const std::string utf8 = "\xE6\x8F\x90\xE7\xA4\xBA";  // 提示
  const std::string gbk = "\xCC\xE1\xCA\xBE";
  EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
  EXPECT_EQ(AnsiToUtf8(gbk), utf8);
  EXPECT_EQ(AnsiToUtf16(gbk), std::u16string(u"\u63D0\u793A"));
  EXPECT_EQ(Utf16ToAnsi(u"\u63D0\u793A"), gbk);
}

TEST(CodePage, EveryTwoByteSequenceSurvivesWideningAndNarrowing) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  // User-defined areas (AAA1, F8FE, A140) and a Big5 character read as GBK bytes (A4A4).
  for (const std::string bytes : {"\xAA\xA1", "\xF8\xFE", "\xA1\x40", "\xA4\xA4", "\x81\x40"}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::optional<std::u16string> wide = AnsiToUtf16(bytes);
    ASSERT_TRUE(wide);
    EXPECT_EQ(Utf16ToAnsi(*wide), bytes);
  }
}

TEST(CodePage, UnmappableCharactersFailOrBecomeQuestionMarks) {
  ScopedEnv latin("QELDA_ANSI_CODEPAGE", "ISO-8859-1");
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"
                       "b"),
            std::nullopt);
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"
                       "b",
                       Unmappable::kReplace),
            "a?b");
  EXPECT_EQ(Utf16ToAnsi(u"a\u4E2D\U0001F600b", Unmappable::kReplace), "a??b");
  EXPECT_EQ(Utf16ToAnsi(std::u16string(1, char16_t(0xD800)), Unmappable::kFail), std::nullopt);
}

TEST(CodePage, InvalidInputFails) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  EXPECT_EQ(Utf8ToAnsi("\xC3"), std::nullopt);          // cut short
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), std::nullopt);      // overlong '/'
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), std::nullopt);  // surrogate
  EXPECT_EQ(AnsiToUtf8("\x81"), std::nullopt);          // lead byte without its trail
  EXPECT_EQ(AnsiToUtf16("a\x81", Unmappable::kReplace), std::u16string(u"a\uFFFD"));
}

TEST(CodePage, TextFilesAreUtf8WhenValidElseAnsi) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  const struct {
    const char* name;
    std::string bytes;
    std::string utf8;
  } rows[] = {
      {"plain ascii", "Main.Entry=a.htm", "Main.Entry=a.htm"},
      {"utf-8 with bom", "\xEF\xBB\xBF\xE6\xA0\x87", "\xE6\xA0\x87"},
      {"gbk", "\xB1\xEA\xCC\xE2=x", "\xE6\xA0\x87\xE9\xA2\x98=x"},  // 标题=x
      {"empty", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeTextFile(row.bytes), row.utf8);
  }
}

TEST(CodePage, ConvertsBetweenNamedCodePages) {
  EXPECT_EQ(ConvertText("\xD6\xD0", "GB2312", "BIG5"), std::string("\xA4\xA4"));  // 中
  EXPECT_EQ(ConvertText("x", "NO-SUCH-CODE", "UTF-8"), std::nullopt);
}

TEST(CodePage, EachConversionStartsFromAClearState) {
  // Converters stay open between calls on a thread. A stateful code page left shifted by a
  // conversion that stopped half way must not shift the next one, and many code pages in turn
  // must each still convert right.
  const std::string kanjiIn = "\x1B$B4A\x1B(B";  // ISO-2022-JP: shift, one kanji, shift back
  const std::string shiftedOnly = "\x1B$B4A";    // ends while still shifted
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(ConvertText(kanjiIn, "ISO-2022-JP", "UTF-8"), std::string("\xE6\xBC\xA2"));
    EXPECT_EQ(ConvertText("4A", "ISO-2022-JP", "UTF-8"), std::string("4A"));
    EXPECT_EQ(ConvertText("\x80", "UTF-8", "UTF-16LE"), std::nullopt);
    EXPECT_TRUE(ConvertText(shiftedOnly, "ISO-2022-JP", "UTF-8").has_value());
    EXPECT_EQ(ConvertText("4A", "ISO-2022-JP", "UTF-8"), std::string("4A"));
    for (const char* page : {"GB2312", "BIG5", "GBK", "UTF-16LE", "ISO-8859-1", "CP1252", "EUC-JP",
                             "SHIFT_JIS", "KOI8-R", "UTF-32LE"})
      EXPECT_EQ(ConvertText(*ConvertText("abc", "UTF-8", page), page, "UTF-8"), "abc") << page;
  }
}

}  // namespace
}  // namespace platform
