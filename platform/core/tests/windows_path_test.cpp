// Windows-style paths taken apart into relative host paths.
#include "platform/core/windows_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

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

}  // namespace
}  // namespace platform
