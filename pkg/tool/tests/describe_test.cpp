// pkgtool describe: the "[2.0]" section it writes, and the rebuilt package as the library and the
// viewer read it (same members, same order, the new pkg.spn where the old one was).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "pkg/package_reader.h"
#include "pkg/tool/description_section.h"
#include "pkg/tool/tests/pkgtool_runner.h"
#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pkgtool::DescriptionFields;
using pkgtool::ReplaceDescriptionSection;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Dereferences without a check, so every test string must be representable in the ANSI code page.
std::string Ansi(const std::string& utf8) { return *platform::Utf8ToAnsi(utf8); }

// Each row gives the old spn text, the fields and the exact output expected. Rows cover a missing
// section, all five keys, a section in the middle, LF endings, an empty file, repeated sections
// and values containing '='.
TEST(DescriptionSection, WritesTheSectionAtTheEndAndKeepsEverythingElse) {
  const std::string options = "[Options]\r\nVersion=1.0\r\nMain.Entry=index.htm\r\nFile.No=1\r\n";
  const std::string oldSection = "[2.0]\r\n" + Ansi("学科=语文\r\n标题=旧标题\r\n作者=李白\r\n");
  const std::string files = "[Install.Files]\r\n1=C:\\mat\\index.htm\r\n";
  const struct {
    const char* name;
    std::string spn;
    DescriptionFields fields;
    std::string expected;
  } rows[] = {
      {"no section yet: subject always written",
       options,
       {.title = "校园里的春天"},
       options + "[2.0]\r\n" + Ansi("学科=\r\n标题=校园里的春天\r\n")},
      {"all five keys in their order",
       options,
       {.subject = "自然",
        .title = "春",
        .type = "网页",
        .keywords = "春天,种子",
        .text = "观察一粒种子。"},
       options + "[2.0]\r\n" +
           Ansi("学科=自然\r\n标题=春\r\n资源类型=网页\r\n关键字=春天,种子\r\n描述="
                "观察一粒种子。\r\n")},
      {"old section in the middle: moved to the end, old values and other keys kept",
       options + oldSection + files,
       {.title = "静夜思"},
       options + files + "[2.0]\r\n" + Ansi("学科=语文\r\n标题=静夜思\r\n作者=李白\r\n")},
      {"LF line ends and no final line end",
       "[Options]\nMain.Entry=a.htm",
       {.subject = "数学"},
       "[Options]\r\nMain.Entry=a.htm\r\n[2.0]\r\n" + Ansi("学科=数学\r\n")},
      {"empty description file", "", {.title = "T"}, "[2.0]\r\n" + Ansi("学科=\r\n标题=T\r\n")},
      {"two old sections: the first value counts",
       oldSection + files + "[2.0]\r\n" + Ansi("标题=第二\r\n"),
       {.type = "课件"},
       files + "[2.0]\r\n" + Ansi("学科=语文\r\n标题=旧标题\r\n资源类型=课件\r\n作者=李白\r\n")},
      {"a value with '=' and blanks",
       options,
       {.title = "a = b  "},
       options + "[2.0]\r\n" + Ansi("学科=\r\n标题=a = b  \r\n")},
  };
  // ASSERT inside the loop ends the whole test on the first row that returns nullopt.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    const std::optional<std::string> written =
        ReplaceDescriptionSection(row.spn, row.fields, error);
    ASSERT_TRUE(written.has_value()) << error;
    EXPECT_EQ(*written, row.expected);
  }
}

TEST(DescriptionSection, RefusesValuesThatAreNotOneLineOfText) {
  // One value each for CR LF, a bare LF, a control byte and bytes that are not UTF-8. Every
  // refusal must name the key 标题 in its error.
  for (const std::string value : {"two\r\nlines", "line\nbreak", "bell\a", "\xff not UTF-8"}) {
    SCOPED_TRACE(value);
    std::string error;
    EXPECT_FALSE(ReplaceDescriptionSection("[Options]\r\n", {.title = value}, error).has_value());
    EXPECT_THAT(error, HasSubstr("标题"));
  }
}

using pkgtool_testing::Outcome;
using pkgtool_testing::RunPkgtool;
using pkgtool_testing::WriteLessonFolder;

// The members of a package in order: stored name (UTF-8) and removed mark.
std::vector<std::string> MemberNames(const fs::path& package) {
  const std::string bytes = ReadFileBytes(package);
  const std::span<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()),
                                        bytes.size());
  pkg::PackageInfo info;
  if (pkg::CheckPackage(view, info) != pkg::PackageCheck::kOk) return {"(not a package)"};
  std::vector<std::string> names;
  pkg::MemberWalk walk(view, info);
  // The loop stops on kEnd and kDamaged alike, so a damaged package yields the names read up to
  // that point.
  for (pkg::MemberView member; walk.Next(member) == pkg::WalkStep::kMember;)
    names.push_back(platform::AnsiToUtf8(member.storedName).value_or("?") +
                    (member.removed ? " (removed)" : ""));
  return names;
}

class DescribeCommandTest : public ::testing::Test {
 protected:
  // Standard error is captured through a file in the test's temporary folder.
  Outcome Run(const std::vector<std::string>& words) {
    return RunPkgtool(words, m_temp / "stderr.txt");
  }
  // A packed lesson folder: index.htm, sub/pic.gif, 课文.txt.
  fs::path PackedLesson(const std::string& name) {
    const fs::path lesson = m_temp / "lesson";
    WriteLessonFolder(lesson);
    const fs::path package = m_temp / name;
    const Outcome packed = Run({"pack", lesson.string(), package.string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
    return package;
  }
  // The package's description as the viewer reads it: its first pkg.spn member, in UTF-8.
  std::string Description(const fs::path& package) {
    const fs::path out = m_temp / "spn-out";
    fs::remove_all(out);
    fs::create_directories(out);
    if (Run({"extract", package.string(), "pkg.spn", out.string()}).status != 0) return "(none)";
    return platform::AnsiToUtf8(ReadFileBytes(out / "pkg.spn")).value_or("(not ANSI)");
  }
  // Looks for any file beside the package whose name contains ".describe-". The tests require that
  // none is left behind.
  std::vector<std::string> LeftoversBeside(const fs::path& package) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(package.parent_path()))
      if (entry.path().filename().string().find(".describe-") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  }

  TempDir m_temp;
  // TMPDIR points into the test folder, so temporary folders are made there.
  ScopedEnv m_tmpdir{"TMPDIR", (m_temp / "tmp").string()};
  ScopedEnv m_home{"QELDA_HOME", (m_temp / "home").string()};
};

TEST_F(DescribeCommandTest, RebuildsWithTheSameMembersAndAChineseTitle) {
  const fs::path package = PackedLesson("lesson.pkg");
  const std::vector<std::string> before = MemberNames(package);
  // A freshly packed lesson has pkg.spn as its last member.
  ASSERT_EQ(before.back(), "\\pkg.spn");
  const std::string oldDescription = Description(package);

  const Outcome described =
      Run({"describe", package.string(), "--subject", "自然", "--title", "校园里的春天", "--type",
           "网页课件", "--keywords", "春天,种子", "--text", "观察种子发芽。"});
  ASSERT_EQ(described.status, 0) << described.err;
  EXPECT_EQ(MemberNames(package), before);
  const std::string description = Description(package);
  // The text before "[Install.Files]" must be unchanged, and the new section must come at the end.
  EXPECT_TRUE(
      description.starts_with(oldDescription.substr(0, oldDescription.find("[Install.Files]"))));
  EXPECT_TRUE(
      description.ends_with("[2.0]\r\n学科=自然\r\n标题=校园里的春天\r\n资源类型=网页课件\r\n"
                            "关键字=春天,种子\r\n描述=观察种子发芽。\r\n"))
      << description;
  const Outcome info = Run({"info", package.string()});
  EXPECT_THAT(info.out, HasSubstr("Title: 校园里的春天\n"));
  EXPECT_THAT(info.out, HasSubstr("Entry: index.htm\n"));

  // Every member comes out as it went in.
  ASSERT_EQ(Run({"unpack", package.string(), (m_temp / "out").string()}).status, 0);
  EXPECT_EQ(ReadFileBytes(m_temp / "out/index.htm"), "<html><img src=sub/pic.gif></html>");
  EXPECT_EQ(ReadFileBytes(m_temp / "out/sub/pic.gif"), "GIF89a...");
  EXPECT_EQ(ReadFileBytes(m_temp / "out/课文.txt"), "课文");

  // A second describe changes the title alone.
  ASSERT_EQ(Run({"describe", package.string(), "--title", "春天来了"}).status, 0);
  EXPECT_THAT(Description(package),
              HasSubstr("[2.0]\r\n学科=自然\r\n标题=春天来了\r\n资源类型=网页课件\r\n"));
  EXPECT_EQ(MemberNames(package), before);
  EXPECT_THAT(LeftoversBeside(package), ::testing::IsEmpty());
}

// After add, pkg.spn is no longer the last member. The member list must stay the same, so the new
// description takes the old one's place.
TEST_F(DescribeCommandTest, NewDescriptionTakesTheOldOnesPlace) {
  const fs::path package = PackedLesson("grown.pkg");
  WriteFileBytes(m_temp / "later/notes.txt", "notes");
  ASSERT_EQ(Run({"add", package.string(), (m_temp / "later/notes.txt").string()}).status, 0);
  const std::vector<std::string> before = MemberNames(package);
  ASSERT_EQ(before[before.size() - 2], "\\pkg.spn");
  ASSERT_EQ(before.back(), "\\notes.txt");

  ASSERT_EQ(Run({"describe", package.string(), "--title", "标题"}).status, 0);
  EXPECT_EQ(MemberNames(package), before);
  EXPECT_THAT(Description(package), HasSubstr("标题=标题\r\n"));
}

TEST_F(DescribeCommandTest, RefusalsLeaveThePackageAsItWas) {
  const fs::path package = PackedLesson("keep.pkg");
  WriteFileBytes(m_temp / "junk.pkg", "PKG but not really a package");
  // A flat package of two files named alike holds two members "\same.txt".
  WriteFileBytes(m_temp / "twins/a/same.txt", "first");
  WriteFileBytes(m_temp / "twins/b/same.txt", "second");
  WriteFileBytes(m_temp / "twins/index.htm", "twins");
  ASSERT_EQ(
      Run({"pack", (m_temp / "twins").string(), (m_temp / "twins.pkg").string(), "--flat"}).status,
      0);

  // Status 2 marks a wrong command line and status 1 a failed operation, as in the usage text.
  const struct {
    const char* name;
    std::vector<std::string> words;
    int status;
    const char* message;
  } rows[] = {
      {"no values", {"describe", package.string()}, 2, "give at least one of"},
      {"two lines", {"describe", package.string(), "--title", "a\nb"}, 2, "one line"},
      {"missing value", {"describe", package.string(), "--title"}, 2, "--title needs a value"},
      {"unknown option",
       {"describe", package.string(), "--author", "x"},
       2,
       "unknown option --author"},
      {"no package", {"describe", (m_temp / "none.pkg").string(), "--title", "x"}, 1, "no package"},
      {"not a package",
       {"describe", (m_temp / "junk.pkg").string(), "--title", "x"},
       1,
       "not a package"},
      {"members named alike",
       {"describe", (m_temp / "twins.pkg").string(), "--title", "x"},
       1,
       "two members are named"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row checks that all three files stay byte for byte as they were and that no leftover
    // file remains.
    const std::string packageBefore = ReadFileBytes(package);
    const std::string twinsBefore = ReadFileBytes(m_temp / "twins.pkg");
    const Outcome outcome = Run(row.words);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_THAT(outcome.err, HasSubstr(row.message));
    EXPECT_EQ(ReadFileBytes(package), packageBefore);
    EXPECT_EQ(ReadFileBytes(m_temp / "twins.pkg"), twinsBefore);
    EXPECT_EQ(ReadFileBytes(m_temp / "junk.pkg"), "PKG but not really a package");
    EXPECT_THAT(LeftoversBeside(package), ::testing::IsEmpty());
  }
  // describe --help maps each key to its option, as in "标题= (--title)".
  EXPECT_THAT(Run({"describe", "--help"}).out, HasSubstr("标题= (--title)"));
}

}  // namespace
