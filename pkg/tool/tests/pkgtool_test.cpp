// pkgtool as authors run it: the real binary, its exit status and what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "pkg/tests/package_fixture.h"
#include "pkg/tool/tests/pkgtool_runner.h"
#include "platform/core/member_name.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using pkgtool_testing::Outcome;
using pkgtool_testing::RunPkgtool;
using pkgtool_testing::WriteLessonFolder;

// The whitespace-separated columns of the listed member named name.
std::vector<std::string> ListedColumns(const std::string& listing, const std::string& name) {
  // Takes the first line that ends in a space followed by the name and splits it on whitespace.
  // The leading space keeps a line for \sub\pic.gif from matching a search for \pic.gif. A name
  // containing spaces would be split too, and no matching line gives an empty vector.
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with(" " + name)) continue;
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  }
  return {};
}

class PkgtoolTest : public ::testing::Test {
 protected:
  // Every run writes its standard error to the same file. The shell's 2> truncates it first, so
  // err holds only this run's text.
  Outcome Run(const std::vector<std::string>& words) {
    return RunPkgtool(words, m_temp / "stderr.txt");
  }
  fs::path Lesson() {
    const fs::path lesson = m_temp / "lesson";
    WriteLessonFolder(lesson);
    return lesson;
  }
  // Declared before the two ScopedEnv members because their initializers read its path, and
  // members are built in declaration order.
  TempDir m_temp;
  // pkgtool's temporary files and its home folder land below this test's own temporary folder,
  // apart from other tests.
  ScopedEnv m_tmpdir{"TMPDIR", (m_temp / "tmp").string()};
  ScopedEnv m_home{"QELDA_HOME", (m_temp / "home").string()};
};

TEST_F(PkgtoolTest, HelpAndCommandLineMistakes) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: pkgtool"));
  // Every command the tool runs has its line in the help, and every command there runs.
  for (const char* command :
       {"pack", "batch", "add", "unpack", "extract", "list", "info", "describe"}) {
    SCOPED_TRACE(command);
    // The help must show the command at the start of a line indented by two spaces, followed by a
    // space.
    EXPECT_THAT(help.out, HasSubstr(std::string("\n  ") + command + " "));
    const Outcome bare = Run({command});
    // With no arguments, a known command fails with status 2 for its missing arguments, not as an
    // unknown command.
    EXPECT_EQ(bare.status, 2) << bare.err;
    EXPECT_THAT(bare.err, ::testing::Not(HasSubstr("unknown command")));
  }
  // Each case is a usage mistake: no command, an unknown one, a missing argument, an option
  // without its value, and an unknown option. All of them exit 2 with the tool's prefix.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{},
                                             {"frobnicate"},
                                             {"unpack", "only-one"},
                                             {"pack", "a", "b", "--entry"},
                                             {"list", "--bogus", "x"}}) {
    const Outcome outcome = Run(words);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("pkgtool: "));
  }
}

TEST_F(PkgtoolTest, PackListInfoUnpackAndExtractAFolder) {
  const fs::path package = m_temp / "lesson.pkg";
  const Outcome pack = Run({"pack", Lesson().string(), package.string()});
  ASSERT_EQ(pack.status, 0) << pack.err;

  const Outcome list = Run({"list", package.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  // Four entries: the three lesson files plus the \pkg.spn that pack adds.
  EXPECT_THAT(list.out, HasSubstr("layout 1.2, 4 directory entries"));
  const std::vector<std::string> page = ListedColumns(list.out, "\\index.htm");
  // Six columns. The fourth, 34, is the length of the page that WriteLessonFolder writes; the
  // fifth is left unchecked here.
  ASSERT_EQ(page.size(), 6u) << list.out;
  EXPECT_EQ(page[1], "HTM");
  EXPECT_EQ(page[2], "1");
  EXPECT_EQ(page[3], "34");
  // The picture has 0 where the page has 1 in the third column, and 9 twice, the length of
  // GIF89a....
  EXPECT_EQ(ListedColumns(list.out, "\\sub\\pic.gif"),
            (std::vector<std::string>{"2", "GIF", "0", "9", "9", "\\sub\\pic.gif"}));
  EXPECT_THAT(list.out, HasSubstr("\\课文.txt\n"));
  EXPECT_THAT(list.out, HasSubstr("\\pkg.spn\n"));

  const Outcome info = Run({"info", package.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  // Packed without --entry, the folder's index.htm becomes the entry.
  EXPECT_THAT(info.out, HasSubstr("Entry: index.htm\n"));

  const fs::path out = m_temp / "out";
  ASSERT_EQ(Run({"unpack", package.string(), out.string()}).status, 0);
  EXPECT_EQ(ReadFileBytes(out / "sub/pic.gif"), "GIF89a...");
  EXPECT_EQ(ReadFileBytes(out / "课文.txt"), "课文");

  // PIC differs in case and lacks the extension, yet it finds \sub\pic.gif. The member lands flat
  // in the destination, as one/pic.gif rather than one/sub/pic.gif.
  const Outcome extract = Run({"extract", package.string(), "PIC", (m_temp / "one").string()});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(ReadFileBytes(m_temp / "one/pic.gif"), "GIF89a...");
}

TEST_F(PkgtoolTest, PackOfOneFileFlatNamesAndAChosenEntry) {
  const fs::path lesson = Lesson();
  // A package made from one file takes that file as its entry.
  ASSERT_EQ(Run({"pack", (lesson / "index.htm").string(), (m_temp / "one.pkg").string()}).status,
            0);
  EXPECT_THAT(Run({"info", (m_temp / "one.pkg").string()}).out, HasSubstr("Entry: index.htm\n"));
  // --flat drops the folders from the stored names, so the picture is stored as \pic.gif, and
  // --entry picks a non-ASCII member.
  ASSERT_EQ(Run({"pack", lesson.string(), (m_temp / "flat.pkg").string(), "--flat", "--entry",
                 "课文.txt"})
                .status,
            0);
  const Outcome list = Run({"list", (m_temp / "flat.pkg").string()});
  EXPECT_THAT(list.out, HasSubstr(" \\pic.gif\n"));
  EXPECT_THAT(Run({"info", (m_temp / "flat.pkg").string()}).out, HasSubstr("Entry: 课文.txt\n"));
}

TEST_F(PkgtoolTest, AddAppendsToAnExistingPackage) {
  const fs::path lesson = Lesson();
  const fs::path package = m_temp / "lesson.pkg";
  ASSERT_EQ(Run({"pack", lesson.string(), package.string()}).status, 0);
  WriteFileBytes(m_temp / "extra/notes/more.txt", "more");
  // Adding a folder stores its contents relative to that folder, as \notes\more.txt. With --base
  // the name is taken relative to the base instead, as \extra\notes\more.txt.
  const Outcome add = Run({"add", package.string(), (m_temp / "extra").string()});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_THAT(Run({"list", package.string()}).out, HasSubstr(" \\notes\\more.txt\n"));
  ASSERT_EQ(Run({"add", package.string(), (m_temp / "extra/notes/more.txt").string(), "--base",
                 m_temp.Path().string()})
                .status,
            0);
  EXPECT_THAT(Run({"list", package.string()}).out, HasSubstr(" \\extra\\notes\\more.txt\n"));
  // Adding to a package that does not exist fails with status 1 and the library's message carrying
  // code 1.
  const Outcome missing = Run({"add", (m_temp / "none.pkg").string(), (m_temp / "extra").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("No This File! (code 1)"));
}

TEST_F(PkgtoolTest, BatchBuildsEveryRecord) {
  const fs::path lesson = Lesson();
  // Two records, each a source, a package and an entry on their own lines and ended by a blank
  // line. The first packs the lesson folder into a.pkg, the second packs the picture alone into
  // b.pkg.
  const std::string list = lesson.string() + "\n" + (m_temp / "a.pkg").string() +
                           "\nindex.htm\n\n" + (lesson / "sub/pic.gif").string() + "\n" +
                           (m_temp / "b.pkg").string() + "\npic.gif\n\n";
  WriteFileBytes(m_temp / "list.txt", list);
  const Outcome batch = Run({"batch", (m_temp / "list.txt").string()});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_THAT(Run({"info", (m_temp / "b.pkg").string()}).out, HasSubstr("Entry: pic.gif\n"));
}

TEST_F(PkgtoolTest, FailuresExitWithTheLibraryMessageAndCanBeLogged) {
  const fs::path missing = m_temp / "missing.pkg";
  // --log sends the library's log to a file named after the binary with .dbg added, in lines ended
  // by CR LF.
  const Outcome unpack = Run({"--log", "unpack", missing.string(), (m_temp / "out").string()});
  EXPECT_EQ(unpack.status, 1);
  EXPECT_THAT(unpack.err, HasSubstr("pkgtool: unpack: Open File Error! (code 2)"));
  EXPECT_THAT(ReadFileBytes(std::string(PKGTOOL_PATH) + ".dbg"),
              HasSubstr("PKG_UnPack:Open File Error!(" + missing.string() + ")\r\n"));
  // Five hundred bytes of one letter: every command refuses them with status 1, list with its own
  // text and info with the library's code 3.
  WriteFileBytes(m_temp / "junk.pkg", std::string(500, 'j'));
  const Outcome list = Run({"list", (m_temp / "junk.pkg").string()});
  EXPECT_EQ(list.status, 1);
  EXPECT_THAT(list.err, HasSubstr("not a package"));
  const Outcome info = Run({"info", (m_temp / "junk.pkg").string()});
  EXPECT_EQ(info.status, 1);
  EXPECT_THAT(info.err, HasSubstr("Not a PKG File or File Error! (code 3)"));
  const Outcome extract =
      Run({"extract", (m_temp / "junk.pkg").string(), "x", m_temp.Path().string()});
  EXPECT_EQ(extract.status, 1);

  // A directory naming one member three times: listed, and reported as damaged.
  WriteFileBytes(
      m_temp / "twice.pkg",
      pkg_test::WithDirectory(pkg_test::BuildPackage12({{"\\a.htm", "a"}}), {284, 284, 284}));
  // The directory points three times at offset 284, where the single member's record begins, right
  // after the 284-byte header. list still prints all three entries but exits 1.
  const Outcome twice = Run({"list", (m_temp / "twice.pkg").string()});
  EXPECT_EQ(twice.status, 1);
  EXPECT_THAT(twice.out, HasSubstr("layout 1.2, 3 directory entries"));
  EXPECT_THAT(twice.err, HasSubstr("members whose bytes overlap"));
  // unpack's load step checks for members sharing bytes and refuses the whole package with code 3
  // before writing anything.
  const Outcome unpackTwice =
      Run({"unpack", (m_temp / "twice.pkg").string(), (m_temp / "x").string()});
  EXPECT_EQ(unpackTwice.status, 1);
  EXPECT_THAT(unpackTwice.err, HasSubstr("Not a PKG File or File Error! (code 3)"));
}

TEST_F(PkgtoolTest, NamesWithTheByteOfBackslashInsideACharacterPackListAndExtractWhole) {
  // With the code page variable unset, the tool uses its default ANSI code page; the names below
  // rely on it being GBK.
  ScopedEnv codePage("QELDA_ANSI_CODEPAGE", std::nullopt);
  const fs::path folder = m_temp / "gbk";
  // In GBK the second byte of 昞, 乗, 俓 and 淺 is 0x5C, the byte of '\\'.
  for (const char* name : {"昞abc.htm", "乗.htm", "俓.htm", "淺.htm"})
    WriteFileBytes(folder / name, std::string("content of ") + name);
  const fs::path package = m_temp / "gbk.pkg";
  const Outcome pack =
      Run({"pack", folder.string(), package.string(), "--flat", "--entry", "昞abc.htm"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const Outcome list = Run({"list", package.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  // Each name is listed whole. A split at the 0x5C byte would show a shorter name after a
  // backslash instead.
  for (const char* name : {"\\昞abc.htm\n", "\\乗.htm\n", "\\俓.htm\n", "\\淺.htm\n"})
    EXPECT_THAT(list.out, HasSubstr(std::string(" ") + name));
  EXPECT_THAT(Run({"info", package.string()}).out, HasSubstr("Entry: 昞abc.htm\n"));

  const Outcome extract = Run({"extract", package.string(), "昞abc", (m_temp / "one").string()});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(ReadFileBytes(m_temp / "one/昞abc.htm"), "content of 昞abc.htm");
  // abc is what follows that byte inside 昞abc, so it must match nothing: extract fails with status
  // 1 and writes no abc.htm.
  EXPECT_EQ(Run({"extract", package.string(), "abc", (m_temp / "two").string()}).status, 1);
  EXPECT_FALSE(fs::exists(m_temp / "two/abc.htm"));
  // Unpacking everything writes 乗.htm as a single file directly in the destination.
  ASSERT_EQ(Run({"unpack", package.string(), (m_temp / "all").string()}).status, 0);
  EXPECT_EQ(ReadFileBytes(m_temp / "all/乗.htm"), "content of 乗.htm");
}

TEST_F(PkgtoolTest, ControlCharactersFromAPackageNeverReachTheTerminal) {
  // Both the description and the member names carry escape sequences, CR, DEL and the two-byte
  // UTF-8 form of C1 CSI. The description's Main.Entry and [2.0] keys feed info's Entry, Title and
  // Subject lines.
  const std::string description =
      "[Options]\r\nMain.Entry=\x1b]0;owned\x07x.htm\r\n[2.0]\r\n标题=\x1b[2J\x1b["
      "31mred\rforged\r\n"
      "学科=a\xC2\x9B"
      "31mb\r\n";
  const fs::path package = m_temp / "hostile.pkg";
  // Flags any byte below 0x20 except newline, DEL, and the UTF-8 CSI pair anywhere in the text.
  const auto hasControl = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) {
                         const auto byte = static_cast<unsigned char>(c);
                         return (byte < 0x20 && c != '\n') || byte == 0x7F;
                       }) ||
           text.find("\xC2\x9B") != std::string::npos;
  };
  const std::vector<pkg_test::FixtureMember> members = {
      {"\\a\x1b[2J.htm", "x"}, {"\\line\r\nforged\x7f.htm", "y"}, {"\\pkg.spn", description}};
  const struct {
    const char* layout;
    std::string bytes;
  } rows[] = {{"1.2", pkg_test::BuildPackage12(members)},
              {"1.1", pkg_test::BuildPackage11(members, 3, "fold\x1b[Aer")}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layout);
    WriteFileBytes(package, row.bytes);
    const Outcome list = Run({"list", package.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_FALSE(hasControl(list.out)) << list.out;
    EXPECT_THAT(list.out, HasSubstr(" \\a?[2J.htm\n"));
    EXPECT_THAT(list.out, HasSubstr(" \\line??forged?.htm\n"));
    const Outcome info = Run({"info", package.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_FALSE(hasControl(info.out)) << info.out;
    EXPECT_THAT(info.out, HasSubstr("Entry: ?]0;owned?x.htm\n"));
    EXPECT_THAT(info.out, HasSubstr("Title: ?[2J?[31mred?forged\n"));
    // The two-byte CSI becomes a single ?, not two.
    EXPECT_THAT(info.out, HasSubstr("Subject: a?31mb\n"));
  }
}

}  // namespace
