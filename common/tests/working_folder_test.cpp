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

const std::regex kNamePattern("DOD[0-8][A-Y][0-8][A-Y][a-y]");

TEST(WorkingFolderName, FollowsTheNamingRuleAndCoversEveryAllowedCharacter) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 generator(seed);
  std::array<std::set<char>, 5> seen;
  for (int draw = 0; draw < 4000; ++draw) {
    const std::string name = DrawWorkingFolderName(generator);
    ASSERT_TRUE(std::regex_match(name, kNamePattern)) << name;
    for (size_t i = 0; i < seen.size(); ++i) seen[i].insert(name[3 + i]);
  }
  // Nine digits and twenty-five letters: '9', 'Z' and 'z' never occur, everything below does.
  const std::array<size_t, 5> expectedCounts = {9, 25, 9, 25, 25};
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].size(), expectedCounts[i]) << i;
}

TEST(WorkingFolder, TempRootIsUnderThePrivateTemporaryFolder) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().string());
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
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WorkingFolder, NeverReusesAFolderThatExists) {
  TempDir dir;
  const unsigned seed = 20240613;
  std::mt19937 replay(seed);
  const std::string taken = DrawWorkingFolderName(replay);
  WriteFileBytes(dir / "base" / taken / "other-window.htm", "in use");

  std::mt19937 generator(seed);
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
  EXPECT_EQ(MakeWorkingFolderIn(dir / "base" / "below", generator), std::nullopt);
}

}  // namespace
}  // namespace common
