// Splitting host paths into components and folder levels.
#include "platform/core/host_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Parts = std::vector<std::string_view>;
using Levels = std::vector<std::string>;

// Empty components from leading, doubled or trailing separators are dropped. . and .. come back as
// ordinary names, and the returned views point into the input.
TEST(HostPath, SplitsIntoNonEmptyComponents) {
  const struct {
    const char* name;
    std::string_view path;
    Parts parts;
  } rows[] = {
      {"empty", "", {}},
      {"root", "/", {}},
      {"absolute", "/home/u/a.htm", {"home", "u", "a.htm"}},
      {"relative", "a/b", {"a", "b"}},
      {"doubled and trailing", "//a///b/", {"a", "b"}},
      {"dots kept for the caller", "./a/../b", {".", "a", "..", "b"}},
      {"utf-8 names", "/\xE8\xAF\xBE/x", {"\xE8\xAF\xBE", "x"}},
      {"backslash is a name byte on the host", "a\\b/c", {"a\\b", "c"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SplitPathComponents(row.path), row.parts);
  }
  // The second argument sets which bytes separate. Here both backslash and slash do, so a leading
  // backslash gives no empty first part.
  EXPECT_EQ(SplitPathComponents("\\lesson/x\\a.htm", "\\/"), (Parts{"lesson", "x", "a.htm"}));
}

// Each level is the path up to one more component, rebuilt with single slashes. A leading slash is
// kept when the input had one, and the root alone yields no levels.
TEST(HostPath, LevelsRunFromTheTopDown) {
  const struct {
    const char* name;
    std::string_view path;
    Levels levels;
  } rows[] = {
      {"empty", "", {}},
      {"root", "/", {}},
      {"absolute with doubled and trailing separators", "/a//b/", {"/a", "/a/b"}},
      {"relative", "a/b/c", {"a", "a/b", "a/b/c"}},
      {"one level", "/tmp", {"/tmp"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HostPathLevels(row.path), row.levels);
  }
}

}  // namespace
}  // namespace platform
