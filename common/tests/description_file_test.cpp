// Reading "pkg.spn": its entry keys, its description section and its code pages.
#include "common/description_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// As the package library writes it, with a description section an authoring tool added.
constexpr std::string_view kWritten =
    "[Options]\r\nVersion=1.0\r\nContent-Encoding=\r\nKey=program\r\nSourceURL=\r\n"
    "Main.Entry=index.htm\r\nFile.No=2\r\n"
    "[Install.Files]\r\n1=C:\\mat\\lesson1\\index.htm\r\n2=C:\\mat\\lesson1\\img\\a.gif\r\n"
    "[C:\\mat\\lesson1\\index.htm]\r\nGUID=C:\\mat\\lesson1\\index.htm\r\nKey=program\r\n"
    "[2.0]\r\n学科=英语\r\n标题=Unit 1 听力\r\n";

// Key lines are matched only on the text before '=', so "[Options]", a line with no '=', never
// matches; and with three "Key" lines, the first one wins.
TEST(DescriptionFile, FindsTheFirstValueOfAKeyWithoutRegardToCase) {
  EXPECT_EQ(FindDescriptionValue(kWritten, "Main.Entry"), "index.htm");
  EXPECT_EQ(FindDescriptionValue(kWritten, "MAIN.ENTRY"), "index.htm");
  EXPECT_EQ(FindDescriptionValue(kWritten, "Key"), "program");  // the first of three
  EXPECT_EQ(FindDescriptionValue(kWritten, "SourceURL"), "");
  EXPECT_EQ(FindDescriptionValue(kWritten, "标题"), "Unit 1 听力");
  EXPECT_EQ(FindDescriptionValue(kWritten, "Options"), std::nullopt);
  EXPECT_EQ(FindDescriptionValue(kWritten, "Missing"), std::nullopt);
  EXPECT_EQ(FindDescriptionValue("a = b\r\n", "a"), std::nullopt);  // the key is not trimmed
  EXPECT_EQ(FindDescriptionValue("a= b \r\n", "a"), " b ");         // nor is the value
}

// The "both blank" row falls back to "1", whose value " " trims to empty; "only a folder" leaves
// nothing after the last '\'; "dots" is refused as a name.
TEST(DescriptionFile, EntryNameComesFromMainEntryOrElseTheFirstFile) {
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> entry;
  } rows[] = {
      {"main entry", "Main.Entry=index.htm\r\n1=C:\\m\\other.htm\r\n", "index.htm"},
      {"folder part dropped", "Main.Entry=sub\\index.htm\r\n", "index.htm"},
      {"slash folder part dropped", "Main.Entry=sub/page.htm\r\n", "page.htm"},
      {"drive part dropped", "Main.Entry=c:song.mp3\r\n", "song.mp3"},
      {"blanks trimmed", "Main.Entry=  talk.wav \r\n", "talk.wav"},
      {"blank main entry", "Main.Entry=   \r\n1=C:\\mat\\song.mp3\r\n", "song.mp3"},
      {"no main entry", "[Install.Files]\r\n1=C:\\mat\\a.wav\r\n2=C:\\mat\\b.wav\r\n", "a.wav"},
      {"LF line ends", "Version=1.0\nMain.Entry=a.wav\n", "a.wav"},
      {"CR line ends", "Version=1.0\rMain.Entry=a.wav\r", "a.wav"},
      {"last line unended", "Version=1.0\r\nMain.Entry=a.wav", "a.wav"},
      {"no entry keys", "[Options]\r\nVersion=1.0\r\n", std::nullopt},
      {"both blank", "Main.Entry=\r\n1= \r\n", std::nullopt},
      {"only a folder", "Main.Entry=sub\\\r\n", std::nullopt},
      {"dots", "Main.Entry=..\r\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  // SCOPED_TRACE names the row in any failure message, since every row shares one EXPECT.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DescriptionEntryName(row.text), row.entry);
  }
}

TEST(DescriptionFile, DescriptionTextRunsFromTheHeaderToTheEnd) {
  EXPECT_EQ(DescriptionTextFrom(kWritten, "[2.0]"), "[2.0]\r\n学科=英语\r\n标题=Unit 1 听力\r\n");
  // Lines are joined with CR LF whatever ended them, the last one included.
  EXPECT_EQ(DescriptionTextFrom("x\n[2.0]\n学科=英语", "[2.0]"), "[2.0]\r\n学科=英语\r\n");
  // Only the first header occurrence starts the text; a later repeat is kept as ordinary text.
  EXPECT_EQ(DescriptionTextFrom("[2.0]\r\na=1\r\n[2.0]\r\n", "[2.0]"), "[2.0]\r\na=1\r\n[2.0]\r\n");
  EXPECT_EQ(DescriptionTextFrom("[Options]\r\nVersion=1.0\r\n", "[2.0]"), "");
}

TEST(ReadDescription, DecodesTheAnsiCodePageAndUtf8WithBom) {
  // The code page variable stays set for this test's scope only, making GB18030 the ANSI code page
  // the decoder falls back to.
  ScopedEnv codePage(platform::kAnsiCodePageVariable, "GB18030");
  const std::string utf8 = "[Options]\r\nMain.Entry=对话.wav\r\n[2.0]\r\n学科=英语\r\n";
  const std::optional<std::string> gb18030 = platform::ConvertText(utf8, "UTF-8", "GB18030");
  ASSERT_TRUE(gb18030);
  // The converted bytes must differ from the UTF-8 ones, or the ANSI file would pass without any
  // decoding.
  ASSERT_NE(*gb18030, utf8);
  TempDir dir;
  WriteFileBytes(dir / "ansi.spn", *gb18030);
  WriteFileBytes(dir / "bom.spn", "\xEF\xBB\xBF" + utf8);
  for (const char* name : {"ansi.spn", "bom.spn"}) {
    SCOPED_TRACE(name);
    // Both files must decode to the same UTF-8 text, with the byte-order mark dropped from the
    // second.
    EXPECT_EQ(ReadDescriptionFile(dir / name), utf8);
    std::string text;
    EXPECT_TRUE(ReadDescription(dir / name, kDescriptionSectionHeader, text));
    EXPECT_EQ(text, "[2.0]\r\n学科=英语\r\n");
  }
}

// A missing header still succeeds, and it overwrites the caller's text with empty, unlike a read
// failure.
TEST(ReadDescription, GivesEmptyTextWhenTheHeaderIsMissing) {
  TempDir dir;
  WriteFileBytes(dir / "pkg.spn", "[Options]\r\nMain.Entry=a.htm\r\n");
  std::string text = "old";
  EXPECT_TRUE(ReadDescription(dir / "pkg.spn", "[2.0]", text));
  EXPECT_EQ(text, "");
}

TEST(ReadDescription, FailsWithoutTouchingTheTextWhenTheFileCannotBeRead) {
  TempDir dir;
  fs::create_directory(dir / "folder.spn");
  ASSERT_EQ(mkfifo((dir / "fifo.spn").c_str(), 0600), 0);  // must be refused, not waited on
  WriteFileBytes(dir / "huge.spn", std::string(kMaxDescriptionBytes + 1, 'x'));
  // A directory, a FIFO, a missing file and one byte past the cap each fail; "unchanged" proves
  // the text is never written.
  for (const char* name : {"missing.spn", "folder.spn", "fifo.spn", "huge.spn"}) {
    SCOPED_TRACE(name);
    std::string text = "unchanged";
    EXPECT_FALSE(ReadDescription(dir / name, "[2.0]", text));
    EXPECT_EQ(text, "unchanged");
  }
}

TEST(ReadDescription, ReadsAFileOfExactlyTheCap) {
  TempDir dir;
  const std::string header = "[2.0]\r\n";
  // The file is exactly kMaxDescriptionBytes long: the 7 header bytes plus 'x' filler, with no
  // line end at the close.
  WriteFileBytes(dir / "full.spn", header + std::string(kMaxDescriptionBytes - header.size(), 'x'));
  std::string text;
  EXPECT_TRUE(ReadDescription(dir / "full.spn", "[2.0]", text));
  EXPECT_EQ(text.size(), kMaxDescriptionBytes + 2);  // the last line gains its CR LF
}

}  // namespace
}  // namespace common
