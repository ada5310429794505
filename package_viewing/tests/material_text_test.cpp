// The extension and title read from a material decide what the title line shows.
#include <gtest/gtest.h>

#include "package_viewing/material_text.h"

namespace package_viewing {
namespace {

// The rows check that only the file name is looked at: the dot in "v1.2" belongs to a folder and
// gives no extension.
TEST(MaterialText, UpperExtensionLooksOnlyAtTheFileName) {
  const struct {
    const char* name;
    const char* path;
    const char* extension;
  } rows[] = {
      {"lower case", "/w/lesson.pkg", ".PKG"}, {"mixed case", "/w/Lesson.PkG", ".PKG"},
      {"last dot wins", "/w/a.tar.gz", ".GZ"}, {"dot in a folder only", "/w/v1.2/readme", ""},
      {"no extension", "/w/readme", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UpperExtension(row.path), QString::fromUtf8(row.extension));
  }
}

// The "empty value" row gives the same empty title as a missing key, so a caller cannot tell the
// two apart.
TEST(MaterialText, TitleRunsToTheEndOfItsLine) {
  const struct {
    const char* name;
    const char* description;
    const char* title;
  } rows[] = {
      {"CR LF", "[2.0]\r\n学科=语文\r\n标题=春晓\r\n作者=x", "春晓"},
      {"LF only", "[2.0]\n标题=静夜思\n", "静夜思"},
      {"at the end", "[2.0]\r\n标题=登鹳雀楼", "登鹳雀楼"},
      {"first one wins", "标题=一\r\n标题=二", "一"},
      {"empty value", "标题=\r\n学科=x", ""},
      {"no key", "[2.0]\r\n学科=数学", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MaterialTitle(QString::fromUtf8(row.description)), QString::fromUtf8(row.title));
  }
  // Version 2.0 is judged by the "学科=" key alone: the second text starts with "[2.0]" yet is not
  // taken for one.
  EXPECT_TRUE(IsVersion2Description(QStringLiteral("[2.0]\r\n学科=数学")));
  EXPECT_FALSE(IsVersion2Description(QStringLiteral("[2.0]\r\n标题=x")));
}

}  // namespace
}  // namespace package_viewing
