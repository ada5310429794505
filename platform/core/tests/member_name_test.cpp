// Stored member names and host paths, including names that try to leave the destination.
#include "platform/core/member_name.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

TEST(MemberName, HostPathsBecomeAnsiWithBackslashes) {
  ScopedEnv unset("QELDA_ANSI_CODEPAGE", std::nullopt);
  EXPECT_EQ(HostPathToAnsi("/mat/lesson/a.htm"), "\\mat\\lesson\\a.htm");
  EXPECT_EQ(HostPathToAnsi("/mat/\xE8\xAF\xBE.htm"), "\\mat\\\xBF\xCE.htm");  // 课
  EXPECT_EQ(AnsiToHostPath("\\mat\\\xBF\xCE.htm"), std::filesystem::path("/mat/\xE8\xAF\xBE.htm"));
}

TEST(MemberName, UnrepresentableNamesAreRefused) {
  ScopedEnv latin("QELDA_ANSI_CODEPAGE", "ISO-8859-1");
  EXPECT_EQ(HostPathToAnsi("/mat/\xE8\xAF\xBE.htm"), std::nullopt);
}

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

}  // namespace
}  // namespace platform
