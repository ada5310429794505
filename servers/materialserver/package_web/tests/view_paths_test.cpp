// Splitting web view paths and finding members: what is found, and every way out refused.
#include "servers/materialserver/package_web/view_paths.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class ViewPathsTest : public ::testing::Test {
 protected:
  // www holds packages, including one with a capital extension, a folder named like a package and
  // a link to a package outside. files stands for an unpacked view with nested Chinese names,
  // mixed-case names, links leading out or staying in, and a linked folder.
  void SetUp() override {
    WriteFileBytes(m_temp / "www/materials/a.pkg", "package");
    WriteFileBytes(m_temp / "www/UPPER.PKG", "package");
    WriteFileBytes(m_temp / "www/folder.pkg/index.htm", "a folder, not a package");
    WriteFileBytes(m_temp / "secret.pkg", "outside");
    fs::create_symlink(m_temp / "secret.pkg", m_temp / "www/out.pkg");
    WriteFileBytes(m_temp / "files/index.htm", "entry");
    WriteFileBytes(m_temp / "files/课文/第一课.htm", "lesson");
    WriteFileBytes(m_temp / "files/Sub/Page.HTM", "page");
    WriteFileBytes(m_temp / "files/sub2/index.html", "folder page");
    WriteFileBytes(m_temp / "secret.txt", "secret");
    fs::create_symlink(m_temp / "secret.txt", m_temp / "files/out.txt");
    fs::create_symlink(m_temp / "files/index.htm", m_temp / "files/in.htm");
    fs::create_directory_symlink(m_temp / "files/Sub", m_temp / "files/linked");
  }
  fs::path Www() const { return m_temp / "www"; }
  fs::path Files() const { return m_temp / "files"; }

  TempDir m_temp;
};

// SplitViewPath splits the request at the component naming a .pkg file, whatever its letter case.
// Doubled slashes are collapsed, and the member keeps its leading slash or is empty for the view
// page itself.
TEST_F(ViewPathsTest, SplitsThePackageFromItsMember) {
  const struct {
    const char* name;
    const char* path;
    const char* packagePath;
    const char* member;
  } rows[] = {
      {"view page", "/materials/a.pkg", "/materials/a.pkg", ""},
      {"member", "/materials/a.pkg/index.htm", "/materials/a.pkg", "/index.htm"},
      {"nested Chinese member", "/materials/a.pkg/课文/第一课.htm", "/materials/a.pkg",
       "/课文/第一课.htm"},
      {"trailing slash", "/materials/a.pkg/", "/materials/a.pkg", "/"},
      {"member folder", "/materials/a.pkg/sub/", "/materials/a.pkg", "/sub/"},
      {"doubled slashes", "//materials//a.pkg//x.htm", "/materials/a.pkg", "/x.htm"},
      {"extension in capitals", "/UPPER.PKG/x.htm", "/UPPER.PKG", "/x.htm"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ViewTarget target;
    ASSERT_EQ(SplitViewPath(Www(), row.path, target), ViewPathResult::kFound);
    EXPECT_EQ(target.packagePath, row.packagePath);
    EXPECT_EQ(target.member, row.member);
    // The package path is compared by file identity, so any spelling of the same file passes.
    EXPECT_TRUE(fs::equivalent(target.package, Www() / fs::path(row.packagePath).relative_path()));
  }
}

TEST_F(ViewPathsTest, RefusesPathsThatLeaveTheServedFolderOrNameNoPackage) {
  // Dot, backslash, NUL and relative paths are kBadPath. The NUL row's string has an explicit
  // length of 19 (16 bytes, the NUL, then "/x") so the byte survives. A link out is kOutside, and
  // a folder named .pkg counts as kMissing.
  const struct {
    const char* name;
    std::string path;
    ViewPathResult expected;
  } rows[] = {
      {"parent component", "/../secret.pkg", ViewPathResult::kBadPath},
      {"parent after the package", "/materials/a.pkg/../../secret.pkg", ViewPathResult::kBadPath},
      {"dot component", "/./materials/a.pkg", ViewPathResult::kBadPath},
      {"backslash", "/materials\\a.pkg", ViewPathResult::kBadPath},
      {"NUL byte", std::string("/materials/a.pkg\0/x", 19), ViewPathResult::kBadPath},
      {"relative", "materials/a.pkg", ViewPathResult::kBadPath},
      {"link to a package outside", "/out.pkg/x.htm", ViewPathResult::kOutside},
      {"folder named like a package", "/folder.pkg/index.htm", ViewPathResult::kMissing},
      {"no such package", "/materials/b.pkg", ViewPathResult::kMissing},
      {"not a package", "/materials", ViewPathResult::kMissing},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ViewTarget target;
    EXPECT_EQ(SplitViewPath(Www(), row.path, target), row.expected);
  }
}

TEST_F(ViewPathsTest, FindsMembersAsWrittenOrByLetterCaseAndRefusesLinks) {
  // An exact name is found first, and another letter case also matches. A folder is found by its
  // index.htm or index.html. Any link, even one staying inside, is kOutside, and "//etc/passwd" is
  // looked up below files and is missing.
  const struct {
    const char* name;
    std::string member;
    ViewPathResult expected;
    const char* found;  // below files/
  } rows[] = {
      {"exact", "/index.htm", ViewPathResult::kFound, "index.htm"},
      {"Chinese and nested", "/课文/第一课.htm", ViewPathResult::kFound, "课文/第一课.htm"},
      {"other letter case", "/SUB/page.htm", ViewPathResult::kFound, "Sub/Page.HTM"},
      {"folder by its index.htm", "/", ViewPathResult::kFound, "index.htm"},
      {"folder by its index.html", "/sub2/", ViewPathResult::kFound, "sub2/index.html"},
      {"missing", "/nothing.htm", ViewPathResult::kMissing, ""},
      {"below a file", "/index.htm/x", ViewPathResult::kMissing, ""},
      {"folder without index", "/Sub", ViewPathResult::kMissing, ""},
      {"parent", "/../secret.txt", ViewPathResult::kBadPath, ""},
      {"backslash", "/..\\secret.txt", ViewPathResult::kBadPath, ""},
      {"absolute, decoded from %2F", "//etc/passwd", ViewPathResult::kMissing, ""},
      {"link leading out", "/out.txt", ViewPathResult::kOutside, ""},
      {"link staying inside", "/in.htm", ViewPathResult::kOutside, ""},
      {"linked folder", "/linked/Page.HTM", ViewPathResult::kOutside, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::path found;
    ASSERT_EQ(FindMember(Files(), row.member, found), row.expected);
    if (row.expected == ViewPathResult::kFound) {
      // found is the on-disk spelling, so "/SUB/page.htm" yields files/Sub/Page.HTM.
      EXPECT_EQ(found, Files() / fs::path(row.found));
    }
  }
}

TEST(PercentEncodePathTest, EncodesUtf8BytesAndReservedCharactersButKeepsSlashes) {
  // Each UTF-8 byte is encoded on its own in uppercase hex, so 课 becomes its three bytes. A space
  // becomes %20, while slashes are kept.
  EXPECT_EQ(PercentEncodePath("/materials/a b.pkg/课.htm"), "/materials/a%20b.pkg/%E8%AF%BE.htm");
  // % itself becomes %25, along with ? # & and the quote and angle characters, so the encoded text
  // keeps these as literal characters in a link.
  EXPECT_EQ(PercentEncodePath("/x?#&\"'<>%"), "/x%3F%23%26%22%27%3C%3E%25");
}

}  // namespace
}  // namespace materialserver
