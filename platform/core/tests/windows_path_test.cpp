// Windows-style paths taken apart into relative host paths.
#include "platform/core/windows_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Either separator splits the path, empty and . parts are dropped, and names with dots inside are
// kept. Any .. part fails the whole path. A path with nothing left gives an empty path, not
// nullopt.
TEST(WindowsPath, PartsBecomeARelativePathAndDotDotFails) {
  const struct {
    const char* name;
    const char* windows;
    std::optional<std::filesystem::path> relative;
  } rows[] = {
      {"backslashes", "\\lesson\\a.htm", "lesson/a.htm"},
      {"slashes", "lesson/a.htm", "lesson/a.htm"},
      {"mixed separators", "a\\b/c", "a/b/c"},
      {"trailing separator dropped", "webtemp\\", "webtemp"},
      {"doubled separators and dots dropped", "\\\\x\\.\\y.txt", "x/y.txt"},
      {"dots inside a name kept", "a..b\\.c", "a..b/.c"},
      {"UTF-8 names kept whole", "\\\xE8\xAF\xBE\\\xE6\x96\x87.htm",
       "\xE8\xAF\xBE/\xE6\x96\x87.htm"},
      {"empty", "", std::filesystem::path()},
      {"separators only", "\\/\\", std::filesystem::path()},
      {"dot only", ".", std::filesystem::path()},
      {"dot-dot first", "..\\evil.txt", std::nullopt},
      {"dot-dot after a folder", "\\a\\..\\b", std::nullopt},
      {"dot-dot last", "a/..", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WindowsPathToRelative(row.windows), row.relative);
  }
}

// A letter followed by a colon is required, and the letter comes back lower-cased. The rest goes
// under the given root whether or not a separator follows the colon, and a bare drive gives the
// root itself. A .., a non-letter drive or a missing colon gives nullopt.
TEST(WindowsPath, DrivePathsGiveTheirLetterAndTheRest) {
  const struct {
    const char* windows;
    std::optional<char> drive;
    std::filesystem::path underRoot;  // Under("/r")
  } rows[] = {
      {"c:\\webtemp\\", 'c', "/r/webtemp"},
      {"D:\\temp\\pack", 'd', "/r/temp/pack"},
      {"c:pkg.spn", 'c', "/r/pkg.spn"},
      {"c:\\", 'c', "/r"},
      {"c:", 'c', "/r"},
      {"c:\\..\\x", std::nullopt, {}},
      {"1:\\x", std::nullopt, {}},
      {"\\webtemp", std::nullopt, {}},
      {"c", std::nullopt, {}},
      {"", std::nullopt, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.windows);
    const std::optional<DrivePath> path = SplitDrivePath(row.windows);
    // ASSERT ends the whole test on a mismatch, since the lines after it dereference the optional.
    ASSERT_EQ(path.has_value(), row.drive.has_value());
    if (!path) continue;
    EXPECT_EQ(path->drive, *row.drive);
    EXPECT_EQ(path->Under("/r"), row.underRoot);
  }
}

}  // namespace
}  // namespace platform
