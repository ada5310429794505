// The temporary root and the naming and making of working folders.
#include "common/working_folder.h"

#include <sys/stat.h>

#include <array>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// DOD is followed by a digit, a capital, a digit, a capital and a small letter. Each class stops
// one short of its full range: 9, Z and z are excluded.
const std::regex kNamePattern("DOD[0-8][A-Y][0-8][A-Y][a-y]");

TEST(WorkingFolderName, FollowsTheNamingRuleAndCoversEveryAllowedCharacter) {
  // The seed is random but printed with any failure, so a failing run can be repeated.
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 generator(seed);
  std::array<std::set<char>, 5> seen;
  // With 4000 draws, each of the 9 or 25 allowed characters is all but sure to appear at every
  // position.
  for (int draw = 0; draw < 4000; ++draw) {
    const std::string name = DrawWorkingFolderName(generator);
    ASSERT_TRUE(std::regex_match(name, kNamePattern)) << name;
    // Positions 3 to 7 are the five varying characters after the DOD prefix.
    for (size_t i = 0; i < seen.size(); ++i) seen[i].insert(name[3 + i]);
  }
  // Nine digits and twenty-five letters: '9', 'Z' and 'z' never occur, everything below does.
  const std::array<size_t, 5> expectedCounts = {9, 25, 9, 25, 25};
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].size(), expectedCounts[i]) << i;
}

TEST(WorkingFolder, TempRootIsUnderThePrivateTemporaryFolder) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().string());
  // The root is _Temp0 directly under TMPDIR.
  EXPECT_EQ(GetTempRoot(), dir / "_Temp0");
}

TEST(WorkingFolder, MakesAPrivateFolderUnderTheTempRoot) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().string());
  const std::optional<fs::path> folder = MakeWorkingFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->parent_path(), dir / "_Temp0");
  EXPECT_TRUE(std::regex_match(folder->filename().string(), kNamePattern)) << *folder;
  struct stat info {};
  ASSERT_EQ(stat(folder->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The permission bits must be exactly 0700, so only the owner may read, write or enter the
  // folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WorkingFolder, NeverReusesAFolderThatExists) {
  TempDir dir;
  // Both generators start from the same fixed seed, so replay draws the very name the generator
  // below draws first.
  const unsigned seed = 20240613;
  std::mt19937 replay(seed);
  const std::string taken = DrawWorkingFolderName(replay);
  WriteFileBytes(dir / "base" / taken / "other-window.htm", "in use");

  std::mt19937 generator(seed);
  // The first name drawn belongs to a folder with content, so another name must be chosen and the
  // existing folder left untouched.
  const std::optional<fs::path> folder = MakeWorkingFolderIn(dir / "base", generator);
  ASSERT_TRUE(folder);
  EXPECT_NE(folder->filename(), taken);
  EXPECT_TRUE(fs::is_empty(*folder));
  EXPECT_EQ(ReadFileBytes(dir / "base" / taken / "other-window.htm"), "in use");
}

TEST(WorkingFolder, FailsWhenTheBaseCannotBeAFolder) {
  TempDir dir;
  WriteFileBytes(dir / "base", "a file in the way");
  std::mt19937 generator(1);
  EXPECT_EQ(MakeWorkingFolderIn(dir / "base", generator), std::nullopt);
  // A file at the base, or on the path to it, makes both calls return nullopt.
  EXPECT_EQ(MakeWorkingFolderIn(dir / "base" / "below", generator), std::nullopt);
}

TEST(ClearTempRoot, SparesWorkingFoldersKeptForAnOutsideProgramUntilTheyAreOld) {
  TempDir dir;
  const fs::path root = dir / "_Temp0";
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  WriteFileBytes(outside / "keep.txt", "not ours");
  const auto folder = [&](const char* name) {
    fs::create_directories(root / name / "sub");
    WriteFileBytes(root / name / "sub" / "lesson.doc", "document");
    return root / name;
  };
  // This sets a mark's modification time back by the given hours; the age of the mark, not of its
  // folder, decides whether the folder is kept.
  const auto age = [&](const fs::path& mark, std::chrono::hours hours) {
    fs::last_write_time(mark, fs::file_time_type::clock::now() - hours);
  };

  const fs::path fresh = folder("DOD1A1Aa");
  // The mark is a file named after the folder plus .kept, placed beside it under the root.
  ASSERT_TRUE(MarkWorkingFolderKept(fresh));
  age(root / "DOD1A1Aa.kept", std::chrono::hours(23));
  const fs::path old = folder("DOD2B2Bb");
  ASSERT_TRUE(MarkWorkingFolderKept(old));
  age(root / "DOD2B2Bb.kept", std::chrono::hours(25));
  folder("DOD3C3Cc");
  WriteFileBytes(root / "stray.txt", "x");
  WriteFileBytes(root / "DOD4D4Dd.kept", "");  // a mark whose folder is gone
  folder("DOD5E5Ee");
  // Marks that are links or folders, and a folder that is itself a link to elsewhere, protect
  // nothing. Links are removed without touching the outside targets.
  fs::create_symlink(outside / "keep.txt", root / "DOD5E5Ee.kept");
  fs::create_directory_symlink(outside, root / "DOD6F6Ff");
  WriteFileBytes(root / "DOD6F6Ff.kept", "");
  folder("DOD7G7Gg");
  fs::create_directories(root / "DOD7G7Gg.kept");
  // Marking again renews the time of a mark.
  const fs::path renewed = folder("DOD8H8Hh");
  ASSERT_TRUE(MarkWorkingFolderKept(renewed));
  age(root / "DOD8H8Hh.kept", std::chrono::hours(48));
  ASSERT_TRUE(MarkWorkingFolderKept(renewed));

  // Under the default limit, which lies between 23 and 25 hours here, the 23-hour and renewed
  // marks keep their folders. The 25-hour one does not, and unmarked folders, stray files and
  // orphan marks all go.
  ClearTempRoot(root);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(root)) left.insert(entry.path().filename());
  EXPECT_EQ(left,
            (std::set<std::string>{"DOD1A1Aa", "DOD1A1Aa.kept", "DOD8H8Hh", "DOD8H8Hh.kept"}));
  EXPECT_EQ(ReadFileBytes(fresh / "sub" / "lesson.doc"), "document");
  EXPECT_EQ(ReadFileBytes(outside / "keep.txt"), "not ours");

  // Once old, the kept folder goes too; the root stays.
  age(root / "DOD1A1Aa.kept", std::chrono::hours(24));
  // With a 24-hour limit, a mark set 24 hours back is old enough to go along with its folder.
  ClearTempRoot(root, std::chrono::hours(24));
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(root / "DOD1A1Aa.kept"));
  EXPECT_TRUE(fs::exists(renewed));
  // A zero limit makes every mark old, even the freshly renewed one, leaving the root empty but
  // present.
  ClearTempRoot(root, std::chrono::seconds(0));
  EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace
}  // namespace common
