// ASCII case folding and comparison: letters only, every other byte or code unit untouched.
#include "platform/core/ascii_case.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <set>

namespace platform {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  const struct {
    const char* name;
    std::string text, lower, upper;
  } rows[] = {
      {"empty", "", "", ""},
      {"letters", "AbC.zZ", "abc.zz", "ABC.ZZ"},
      {"neighbours of the letter ranges", "@[`{", "@[`{", "@[`{"},
      // GBK 课 (BF CE) and a trail byte in the ASCII range (81 41): no byte of a longer character
      // is changed, however it reads alone.
      {"gbk bytes", "\xBF\xCE\x81\x41", "\xBF\xCE\x81\x61", "\xBF\xCE\x81\x41"},
      {"latin-1 letters", "\xC9\xE9", "\xC9\xE9", "\xC9\xE9"},
      {"embedded zero", std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToLowerAscii(std::string_view(row.text)), row.lower);
    EXPECT_EQ(ToUpperAscii(std::string_view(row.text)), row.upper);
  }
}

TEST(AsciiCase, WideTextsFoldOnlyAsciiLetters) {
  EXPECT_EQ(ToLowerAscii(std::u16string_view(u"ProgID.\u00C9\u0130\u03A3Z")),
            u"progid.\u00C9\u0130\u03A3z");
  EXPECT_EQ(ToUpperAscii(std::u16string_view(u"a\u00E9\u0131\uFF41z")), u"A\u00E9\u0131\uFF41Z");
  // A code unit whose low byte is an ASCII letter is not a letter.
  EXPECT_EQ(ToLowerAscii(char16_t{0x0141}), char16_t{0x0141});
}

TEST(AsciiCase, DoesNotFollowTheProcessLocale) {
  // In a Turkish locale tolower('I') is a dotless i; names from Windows must not change with it.
  const char* const old = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_CTYPE, "tr_TR.UTF-8");
  EXPECT_EQ(ToLowerAscii(std::string_view("TITLE")), "title");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("INDEX.HTM", "index.htm"));
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(AsciiCase, EqualityIgnoresOnlyLetterCase) {
  const struct {
    const char* name;
    std::string_view a, b;
    bool equal;
  } rows[] = {
      {"both empty", "", "", true},
      {"same", "pkg.spn", "pkg.spn", true},
      {"case differs", "Main.Entry", "MAIN.entry", true},
      {"length differs", "abc", "abcd", false},
      {"letter differs", "abc", "abd", false},
      {"not letters: @ and `", "@", "`", false},
      {"not letters: [ and {", "[", "{", false},
      {"high bytes compare exactly", "\xC9", "\xE9", false},
      {"gbk equal", "\xBF\xCE.HTM", "\xBF\xCE.htm", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EqualsIgnoringAsciiCase(row.a, row.b), row.equal);
    EXPECT_EQ(EqualsIgnoringAsciiCase(row.b, row.a), row.equal);
  }
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::u16string_view(u"TRUE"), std::string_view("true")));
  EXPECT_FALSE(
      EqualsIgnoringAsciiCase(std::u16string_view(u"tru\u00C9"), std::string_view("true")));
  EXPECT_TRUE(
      EqualsIgnoringAsciiCase(std::u16string_view(u"Caption"), std::u16string_view(u"CAPTION")));
  EXPECT_FALSE(
      EqualsIgnoringAsciiCase(std::u16string_view(u"\u00C9"), std::u16string_view(u"\u00E9")));
}

TEST(AsciiCase, OrderIsByteOrderOfLowerCasedTexts) {
  const struct {
    const char* name;
    std::string_view a, b;
    bool less;
  } rows[] = {
      {"equal ignoring case", "ABC", "abc", false},
      {"prefix first", "ab", "ABC", true},
      {"letter order", "Apple", "banana", true},
      // Upper-case letters sort as their lower-case forms, after '_' (0x5F), as strcasecmp does.
      {"underscore before letters", "_", "A", true},
      {"high bytes after ascii", "z", "\x80", true},
      {"high bytes are unsigned", "\xFF", "\x01", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LessIgnoringAsciiCase(row.a, row.b), row.less);
  }
  EXPECT_TRUE(LessIgnoringAsciiCase(std::u16string_view(u"A"), std::u16string_view(u"\u00E0")));
  EXPECT_FALSE(LessIgnoringAsciiCase(std::u16string_view(u"B"), std::u16string_view(u"a")));
}

TEST(AsciiCase, ComparatorMakesCaseVariantsOneKey) {
  std::map<std::string, int, AsciiCaseLess> keys;
  keys["Software"] = 1;
  keys["SOFTWARE"] = 2;
  keys["software\xBF\xCE"] = 3;
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.at("software"), 2);
  EXPECT_EQ(keys.count(std::string_view("SoftWare\xBF\xCE")), 1u);
}

}  // namespace
}  // namespace platform
