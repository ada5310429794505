// Stored member names and host paths, including names that try to leave the destination.
#include "platform/core/member_name.h"

#include <gtest/gtest.h>

#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

TEST(MemberName, HostPathsBecomeAnsiWithBackslashes) {
  // With the code page variable unset, the default code page is used, and slashes turn into
  // backslashes. The reverse call restores both the bytes and the separators.
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  EXPECT_EQ(HostPathToAnsi("/mat/lesson/a.htm"), "\\mat\\lesson\\a.htm");
  EXPECT_EQ(HostPathToAnsi("/mat/\xE8\xAF\xBE.htm"), "\\mat\\\xBF\xCE.htm");  // 课
  EXPECT_EQ(AnsiToHostPath("\\mat\\\xBF\xCE.htm"), std::filesystem::path("/mat/\xE8\xAF\xBE.htm"));
}

TEST(MemberName, UnrepresentableNamesAreRefused) {
  // ISO-8859-1 has no form for this character, so the conversion gives nullopt rather than a lossy
  // name.
  ScopedEnv latin("QELDA_ANSI_CODEPAGE", "ISO-8859-1");
  EXPECT_EQ(HostPathToAnsi("/mat/\xE8\xAF\xBE.htm"), std::nullopt);
}

// Leading and doubled separators and . parts are dropped, and either separator is accepted. Any
// .., a drive prefix, an empty result, or a byte that is not a whole character in the code page
// gives nullopt. A stored name therefore never points outside the destination.
TEST(MemberName, StoredNamesBecomeRelativePathsInsideTheDestination) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  const struct {
    const char* stored;
    std::optional<std::filesystem::path> relative;
  } rows[] = {
      {"\\lesson\\a.htm", "lesson/a.htm"},
      {"\\a.htm", "a.htm"},
      {"lesson/a.htm", "lesson/a.htm"},
      {"\\\\x\\.\\y.txt", "x/y.txt"},
      {"\\pkg.spn", "pkg.spn"},
      {"\\..\\evil.txt", std::nullopt},
      {"\\a\\..\\..\\evil.txt", std::nullopt},
      {"../evil.txt", std::nullopt},
      {"c:\\windows\\evil.txt", std::nullopt},
      {"", std::nullopt},
      {"\\", std::nullopt},
      {"\\a\\\x81", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    EXPECT_EQ(StoredNameToRelativePath(row.stored), row.relative);
  }
}

// GB18030 bytes of characters whose second byte is 0x5C, the byte of '\\'.
constexpr std::string_view kBing = "\x95\x5C";   // 昞
constexpr std::string_view kCheng = "\x81\x5C";  // 乗
constexpr std::string_view kLong = "\xBB\x5C";   // 籠

// The parts are joined from separate views because one literal would let a hex escape such as \x5C
// swallow following hex-digit letters like abc.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// Gives the byte length of each character in turn. A lead byte with a valid trail counts as one
// character of 2 or 4 bytes. A lead byte at the end or before a space, or a byte that never leads,
// stands alone as 1, so no byte is dropped.
TEST(MemberName, CharactersAreFoundWholeAndBrokenBytesStandAlone) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  const struct {
    const char* name;
    std::string ansi;
    std::vector<size_t> lengths;
  } rows[] = {
      {"ascii", "a\\b", {1, 1, 1}},
      {"second byte 0x5C", Cat({"\\", kBing, "a"}), {1, 2, 1}},
      {"second byte a letter", "\x81\x61", {2}},
      {"four bytes",
       "\x81\x30\x81\x30"
       "a",
       {4, 1}},  // U+0080 in GB18030
      {"lead byte at the end", "a\x81", {1, 1}},
      {"lead byte before a space", "\x81 a", {1, 1, 1}},
      {"never a lead byte", "\xFF\x5C", {1, 1}},
      {"empty", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AnsiCharacterLengths(row.ansi), row.lengths);
  }
}

// The last separator is found by walking whole characters, so a 0x5C that is the second byte of a
// character never splits the name. A name without a separator comes back whole, and a lone
// backslash gives an empty name.
TEST(MemberName, NamesAreTakenApartOnCharactersNotOnTheByteOfBackslash) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  const struct {
    std::string name;
    std::string lastComponent;
  } rows[] = {
      {"\\sub\\page.htm", "page.htm"},
      {"sub/page.htm", "page.htm"},
      {"page.htm", "page.htm"},
      {"\\", ""},
      {Cat({"\\", kBing, "abc.htm"}), Cat({kBing, "abc.htm"})},
      {Cat({"\\", kCheng, ".htm"}), Cat({kCheng, ".htm"})},
      {Cat({"\\sub", kLong, "\\", kLong}), Cat({kLong})},
      {Cat({"\\d", kLong, "\\x.htm"}), "x.htm"},
      {"\\a\x81\\b", "a\x81\\b"},  // 0x81 0x5C is a character, no separator
      {Cat({kBing}), Cat({kBing})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LastNameComponent(row.name), row.lastComponent);
  }
}

// Tries every lead byte from 0x81 to 0xFE with 0x5C after it and keeps only the pairs the GBK
// converter accepts. For each pair, the last separator must be the backslash at index 4 of \dir\,
// and upper-casing must leave the pair untouched.
TEST(MemberName, EveryGbkCharacterEndingInTheByteOfBackslashStaysWhole) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    const std::string character{static_cast<char>(lead), '\\'};
    if (!ConvertText(character, "GBK", "UTF-8")) continue;
    ++characters;
    SCOPED_TRACE(lead);
    const std::string name = "\\dir\\" + character + "x.htm";
    EXPECT_EQ(LastNameComponent(name), character + "x.htm");
    EXPECT_EQ(FindLastSeparator(name), 4u);
    EXPECT_EQ(UpperCaseAsciiLetters(character + "a"), character + "A");
  }
  // Pins how many pairs the converter accepted, so a change in its table shows up here instead of
  // silently narrowing the loop.
  EXPECT_EQ(characters, 118);
}

// Case is folded only in one-byte characters. A second byte that is an ASCII letter belongs to a
// two-byte character and is compared exactly. A prefix that ends inside a character does not
// match.
TEST(MemberName, CaseIsIgnoredOnlyInCharactersOfOneByte) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  const struct {
    const char* name;
    std::string text;
    std::string prefix;
    bool starts;
  } rows[] = {
      {"ascii any case", "PKG.SPN", "pkg.spn", true},
      {"prefix", "pkg.spn.old", "pkg", true},
      {"empty prefix", "a", "", true},
      {"longer prefix", "pk", "pkg", false},
      {"same character", Cat({kBing, "ABC"}), Cat({kBing, "abc"}), true},
      {"second bytes differ in case", "\x81\x41", "\x81\x61", false},  // two characters
      {"lead byte of a longer character", Cat({kBing}), "\x95", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StartsWithIgnoringAsciiCase(row.text, row.prefix), row.starts);
  }
  EXPECT_EQ(UpperCaseAsciiLetters("\x81\x61"
                                  "a"),
            "\x81\x61"
            "A");
  // CutAtCharacter backs off to a character boundary. A cut at 3 would split the two-byte
  // character, so only ab remains, while a cut at 4 keeps it whole.
  EXPECT_EQ(CutAtCharacter(Cat({"ab", kBing}), 3), "ab");
  EXPECT_EQ(CutAtCharacter(Cat({"ab", kBing}), 4), Cat({"ab", kBing}));
}

}  // namespace
}  // namespace platform
