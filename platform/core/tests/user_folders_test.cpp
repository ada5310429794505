// The per-user places: temporary folder, drive folders, data and registry folders.
#include "platform/core/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// A set TMPDIR is used exactly as given, and TempFolder creates it when it does not exist yet.
TEST(UserFolders, TempFolderHonoursTmpdir) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", (dir / "t").string());
  EXPECT_EQ(TempFolder(), dir / "t");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "t"));
}

// Without TMPDIR, the folder sits in /tmp named by the user id and must exist with mode 0700.
// lstat is used so that a symlink in its place would not pass as the folder.
TEST(UserFolders, TempFallbackIsPrivateToTheUser) {
  ScopedEnv tmp("TMPDIR", std::nullopt);
  const std::optional<std::filesystem::path> folder = TempFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, "/tmp/qelda-" + std::to_string(getuid()));
  struct stat info {};
  ASSERT_EQ(lstat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// With QELDA_HOME set, each drive letter maps to a lower-case folder under it, and trailing
// separators are dropped. A path that climbs out with .., has no drive, or is empty gives nullopt.
TEST(UserFolders, DrivePathsMapUnderTheUserRoot) {
  TempDir dir;
  ScopedEnv home("QELDA_HOME", dir.Path().string());
  EXPECT_EQ(UserRoot(), dir.Path());
  const struct {
    const char* windows;
    std::optional<std::filesystem::path> mapped;
  } rows[] = {
      {"c:\\webtemp\\", dir / "c/webtemp"},
      {"D:\\webtemp", dir / "d/webtemp"},
      {"c:\\pkg.spn", dir / "c/pkg.spn"},
      {"c:\\temp\\pack\\", dir / "c/temp/pack"},
      {"c:\\", dir / "c"},
      {"c:\\..\\x", std::nullopt},
      {"webtemp", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.windows);
    EXPECT_EQ(MapDrivePath(row.windows), row.mapped);
  }
  EXPECT_EQ(SystemFolder(), dir / "system");
  EXPECT_EQ(WritableDataFolder("listentest"), dir / "data/listentest");
  EXPECT_EQ(RegistryFolder(), dir / "registry");
}

// With QELDA_HOME unset, the cache, data and config XDG variables choose three separate roots,
// each extended by its own subfolders.
TEST(UserFolders, XdgFoldersApplyWithoutQeldaHome) {
  ScopedEnv home("QELDA_HOME", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", "/x/cache");
  ScopedEnv data("XDG_DATA_HOME", "/x/data");
  ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
  EXPECT_EQ(UserRoot(), "/x/cache/qelda");
  EXPECT_EQ(WritableDataFolder("listentest"), "/x/data/qelda/listentest");
  EXPECT_EQ(RegistryFolder(), "/x/config/qelda/registry");
}

TEST(UserFolders, ExecutablePathIsThisProgram) {
  // ExecutablePath reads the running binary, so the expected name is that of the test binary
  // itself.
  EXPECT_EQ(ExecutablePath().filename(), "platform_core_test");
  EXPECT_EQ(ProgramFolder(), ExecutablePath().parent_path());
}

}  // namespace
}  // namespace platform
