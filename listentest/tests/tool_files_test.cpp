// The tool's folders and file look-ups.
#include "listentest/tool_files.h"

#include <gtest/gtest.h>

#include "listentest/prompt_sounds.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The per-user root is pointed at a temporary folder through the environment, so the expected
// paths are built from that folder: the drive path for unpacking maps to home/c/temp/pack, and
// papers go under data/listentest/user.
TEST(ToolFiles, FoldersFollowThePerUserRoot) {
  TempDir home;
  ScopedEnv env("QELDA_HOME", home.Path().string());
  const ToolFolders folders = DefaultToolFolders();
  EXPECT_EQ(folders.unpack, home / "c" / "temp" / "pack");
  EXPECT_EQ(folders.papers, home / "data" / "listentest" / "user");
}

TEST(ToolFiles, NamesAreFoundWithoutRegardToCaseExactNameFirst) {
  TempDir folder;
  // Only upper-case names exist at first, so the lower-case look-ups below can succeed only
  // through the case-blind scan.
  WriteFileBytes(folder / "DING.WAV", "upper");
  WriteFileBytes(folder / "a_Q1.TXT", "q");
  EXPECT_EQ(FindFileNoCase(folder / "ding.wav"), folder / "DING.WAV");
  EXPECT_EQ(FindFileNoCase(folder / "a_q1.txt"), folder / "a_Q1.TXT");
  // With an exact-case "ding.wav" now beside "DING.WAV", the exact name must win over the scan.
  WriteFileBytes(folder / "ding.wav", "lower");
  EXPECT_EQ(FindFileNoCase(folder / "ding.wav"), folder / "ding.wav");
  EXPECT_FALSE(FindFileNoCase(folder / "missing.wav"));
  // A parent folder that does not exist makes the listing fail, and that must give nullopt rather
  // than throw.
  EXPECT_FALSE(FindFileNoCase(folder / "nowhere" / "ding.wav"));
  // The folder's name matches "dir.wav" only when case is ignored, so the look-up reaches the scan
  // and must skip it there.
  fs::create_directories(folder / "Dir.wav");
  EXPECT_FALSE(FindFileNoCase(folder / "dir.wav"));  // folders are not files
}

// One file has a UTF-8 byte-order mark and CR LF; the other has code-page bytes and LF. Both must
// decode to the same characters, with the mark dropped and the line ends kept as written.
TEST(ToolFiles, TextFilesReadInEitherEncodingAndSplitAtAnyLineEnd) {
  TempDir folder;
  WriteFileBytes(folder / "utf8.txt",
                 "\xEF\xBB\xBF"
                 "第一题\r\nB");
  WriteFileBytes(folder / "ansi.txt", "\xB5\xDA\xD2\xBB\xCC\xE2\nB");  // GB18030
  EXPECT_EQ(ReadTextFile(ToText(folder / "utf8.txt")), "第一题\r\nB");
  // The name is given in a different case from the file on disk, so this also checks the
  // case-blind look-up inside ReadTextFile.
  EXPECT_EQ(ReadTextFile(ToText(folder / "ANSI.TXT")), "第一题\nB");
  EXPECT_FALSE(ReadTextFile(ToText(folder / "none.txt")));
  // Trace: CR LF and lone CR both become LF, giving "a\nb\nc\n\nd\n". Splitting yields a, b, c,
  // "", d, "", and only the final empty entry is dropped, so the blank line in the middle stays.
  EXPECT_EQ(SplitLines("a\r\nb\rc\n\nd\n"), QStringList({"a", "b", "c", "", "d"}));
  // An empty text splits into one empty entry, which the trailing-break rule removes, leaving no
  // lines.
  EXPECT_EQ(SplitLines(""), QStringList());
}

// The names mix upper- and lower-case extensions, so each path found must carry the name exactly
// as it is on disk.
TEST(ToolFiles, PromptSoundsAreAllNeededAndFoundInAnyCase) {
  TempDir data;
  const char* files[] = {"DING.WAV", "第一节指示语.WAV", "第一节结束语.wav", "第二节指示语.WAV",
                         "第二节结束语.WAV"};
  for (const char* file : files) WriteFileBytes(data / file, "RIFF");
  QString missing;
  const std::optional<PromptSounds> sounds = FindPromptSounds(data.Path(), missing);
  ASSERT_TRUE(sounds);
  EXPECT_EQ(sounds->ding, data / "DING.WAV");
  EXPECT_EQ(sounds->section1Closing, data / "第一节结束语.wav");
  fs::remove(data / "第一节指示语.WAV");
  fs::remove(data / "第二节结束语.WAV");
  EXPECT_FALSE(FindPromptSounds(data.Path(), missing));
  EXPECT_EQ(missing, "第二节结束语.WAV");  // looked for in the tool's order
  // An empty data folder, as when the tool is not installed, gives no sounds.
  EXPECT_FALSE(FindPromptSounds(fs::path(), missing));
  // There is no help file yet; once one is written, it is found under its own name.
  EXPECT_FALSE(FindHelpFile(data.Path()));
  WriteFileBytes(data / "英语HELP.html", "<html>");
  EXPECT_EQ(FindHelpFile(data.Path()), data / "英语HELP.html");
}

}  // namespace
}  // namespace listentest
