// Unpacking hostile packages: names that would leave the destination, symbolic and hard links
// standing in it, names that cannot be written here, directories that reuse member bytes, and
// members whose files or folders cannot be made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pkg/package_reader.h"
#include "pkg/pkg.h"
#include "pkg/tests/package_fixture.h"
#include "pkg/tests/pkg_test_support.h"
#include "platform/core/file_io.h"

namespace pkg_test {
namespace {

using ::testing::HasSubstr;
using Tree = std::set<std::string>;

// Bytes of all regular files below root.
std::uintmax_t BytesBelow(const fs::path& root) {
  // recursive_directory_iterator throws if root does not exist, so callers pass folders that
  // exist.
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// m_temp is declared before m_out and m_outside, so it is built first and their initializers can
// use it. m_outside sits beside dest, not inside it, so an escape from m_out would show up there.
class UnpackSafetyTest : public ::testing::Test {
 protected:
  UnpackSafetyTest() {
    fs::create_directories(m_out);
    fs::create_directories(m_outside);
  }
  // Every call overwrites the same hostile.pkg, so each row replaces the previous package.
  fs::path Package(const std::string& bytes) {
    const fs::path path = m_temp / "hostile.pkg";
    WriteFileBytes(path, bytes);
    return path;
  }
  TempDir m_temp;
  const fs::path m_out = m_temp / "dest/out";
  const fs::path m_outside = m_temp / "outside";
};

// Each hostile name sits between two good members. Only the hostile one may be skipped; the call
// still fails with code 6 and logs the refusal. A fresh TempDir per row keeps trees from carrying
// over.
TEST_F(UnpackSafetyTest, NamesThatWouldLeaveTheDestinationAreRefusedAndTheRestWritten) {
  const char* hostile[] = {
      "\\..\\escape.htm",
      "..\\..\\escape.htm",
      "\\sub\\..\\..\\escape.htm",
      "c:\\escape.htm",
      "../escape.htm",
      "\\..",
      "\\",
      "\x81\x20.htm",  // not GB18030
  };
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    TempDir dest;
    const fs::path out = dest / "out";
    // Created before the call so NewText holds only this row's log lines.
    const LogWatch log;
    const std::string bytes =
        BuildPackage12({{"\\before.htm", "1"}, {name, "evil"}, {"\\after.htm", "2"}});
    EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), out.c_str(), 1), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), 6);
    EXPECT_EQ(TreeOf(dest.Path()), (Tree{"out/", "out/before.htm", "out/after.htm"}));
    EXPECT_THAT(log.NewText(), HasSubstr("PKG_UnPack:Path is Wrong!("));
  }
  // An absolute name is taken as a path below the destination, as every member name is.
  ASSERT_EQ(
      PKG_UnPack(Package(BuildPackage12({{"/etc/inside.htm", "x"}})).c_str(), m_out.c_str(), 1), 1);
  // The leading '/' does not make the path absolute: it lands as etc/inside.htm under m_out.
  EXPECT_EQ(TreeOf(m_out), (Tree{"etc/", "etc/inside.htm"}));
}

// The member named "\\sub\\.." is asked for by ".."; it is refused with code 6 and nothing lands
// in m_out.
TEST_F(UnpackSafetyTest, OneMemberUnpackRefusesALastComponentOfDotDot) {
  EXPECT_EQ(
      PKG_UnPackFile(Package(BuildPackage12({{"\\sub\\..", "evil"}})).c_str(), "..", m_out.c_str()),
      0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 6);
  EXPECT_TRUE(TreeOf(m_out).empty());
}

// The 1.1 folder name "..\\..\\outside" would reach m_outside from m_out. The call fails with code
// 6, and at most an empty out/ is left.
TEST_F(UnpackSafetyTest, OldLayoutFolderNameCannotLeaveTheDestination) {
  const std::string bytes = BuildPackage11({{"\\a.htm", "evil"}}, 1, "..\\..\\outside");
  EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), m_out.c_str(), 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 6);
  EXPECT_TRUE(TreeOf(m_outside).empty());
  EXPECT_TRUE(TreeOf(m_temp / "dest").empty() || TreeOf(m_temp / "dest") == Tree{"out/"});
}

// The links cover four cases: a link to a directory, a link nested in a real folder, a link to a
// file, and a dangling link. Each member through one is refused with code 6 while "\\fine.htm" is
// still written, and nothing outside changes. m_out is shared across rows.
TEST_F(UnpackSafetyTest, SymbolicLinksInTheDestinationAreNeverWrittenThrough) {
  WriteFileBytes(m_outside / "target.htm", "precious");
  fs::create_symlink(m_outside, m_out / "linkdir");
  fs::create_directories(m_out / "real");
  fs::create_symlink(m_outside, m_out / "real/deeper");
  fs::create_symlink(m_outside / "target.htm", m_out / "linkfile.htm");
  fs::create_symlink(m_outside / "dangling.htm", m_out / "dangling.htm");
  const char* names[] = {"\\linkdir\\a.htm", "\\real\\deeper\\a.htm", "\\linkfile.htm",
                         "\\dangling.htm"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = BuildPackage12({{name, "evil"}, {"\\fine.htm", "fine"}});
    EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), m_out.c_str(), 1), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), 6);
    EXPECT_EQ(ReadFileBytes(m_out / "fine.htm"), "fine");
    EXPECT_EQ(TreeOf(m_outside), Tree{"target.htm"});
    EXPECT_EQ(ReadFileBytes(m_outside / "target.htm"), "precious");
  }
  // The one-member unpack writes the member under the destination root, as in the "flat" row of
  // the hard-link test, where linkfile.htm is a link.
  const std::string bytes = BuildPackage12({{"\\sub\\linkfile.htm", "evil"}});
  EXPECT_EQ(PKG_UnPackFile(Package(bytes).c_str(), "linkfile", m_out.c_str()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 6);
  EXPECT_EQ(ReadFileBytes(m_outside / "target.htm"), "precious");
  // The destination itself is the caller's choice and may be a link.
  fs::create_symlink(m_outside, m_temp / "dest/linked-out");
  ASSERT_EQ(PKG_UnPack(Package(BuildPackage12({{"\\new.htm", "new"}})).c_str(),
                       (m_temp / "dest/linked-out").c_str(), 1),
            1);
  EXPECT_EQ(ReadFileBytes(m_outside / "new.htm"), "new");
}

// The victim keeps its text and its link count falls back to 1. This shows the linked name at the
// destination was replaced by a new file rather than opened and overwritten.
TEST_F(UnpackSafetyTest, HardLinksInTheDestinationAreReplacedNotWrittenThrough) {
  const fs::path victim = m_outside / "victim.txt";
  const struct {
    const char* name;
    FixtureMember member;
    const char* linkAt;  // below the destination
    bool oneMember;      // PKG_UnPackFile instead of PKG_UnPack
    const char* written;
  } rows[] = {
      {"stored member", {"\\a.txt", "evil"}, "a.txt", false, "evil"},
      {"in a sub-folder", {"\\sub\\a.txt", "evil"}, "sub/a.txt", false, "evil"},
      {"compressed member", CompressedMember("\\a.txt", kAbcStream, 3), "a.txt", false, "abc"},
      {"one member, flat", {"\\sub\\a.txt", "evil"}, "a.txt", true, "evil"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dest;
    WriteFileBytes(victim, "precious");
    // The parent folder must exist before the hard link can be made there. The victim's text is
    // reset for every row.
    fs::create_directories((dest / row.linkAt).parent_path());
    fs::create_hard_link(victim, dest / row.linkAt);
    const fs::path package = Package(BuildPackage12({row.member}));
    const unsigned char result = row.oneMember
                                     ? PKG_UnPackFile(package.c_str(), "a.txt", dest.Path().c_str())
                                     : PKG_UnPack(package.c_str(), dest.Path().c_str(), 1);
    EXPECT_EQ(result, 1) << PKG_GetLastErrorMsg();
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
    EXPECT_EQ(ReadFileBytes(dest / row.linkAt), row.written);
    // Nothing but the member is left: no temporary file stays behind.
    Tree expected{row.linkAt};
    if (fs::path(row.linkAt).has_parent_path()) expected.insert("sub/");
    EXPECT_EQ(TreeOf(dest.Path()), expected);
  }
}

TEST_F(UnpackSafetyTest, DirectoriesThatReuseMemberBytesAreRefusedBeforeAnythingIsWritten) {
  const std::string big(4096, 'B');
  const FixtureMember first("\\first.htm", "1");
  const FixtureMember bigMember("\\big.bin", big);
  // A stored member whose data is itself a whole member: its header lies inside the first's data.
  const FixtureMember nesting("\\outer.bin", MemberBytes(FixtureMember("\\inner.htm", "x")));
  const std::string twoMembers = BuildPackage12({first, bigMember});
  // The first member's data is one byte, so the big member's header starts at 284 + 280 + 1 = 565.
  const int32_t bigAt = 284 + 280 + 1;
  std::vector<int32_t> bomb{284};
  // 2001 entries, 2000 of them naming the 4096-byte member, would unpack about 8 MB from a package
  // of about 20 KB.
  bomb.insert(bomb.end(), 2000, bigAt);  // 8 MB from a package of 20 KB
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"one member twice", WithDirectory(twoMembers, {284, bigAt, bigAt})},
      {"one member two thousand times", WithDirectory(twoMembers, bomb)},
      {"a header inside another member",
       WithDirectory(BuildPackage12({nesting}), {284, 284 + 280})},
  };
  // Each row must fail with code 3 and log the package path before any file is created, for both
  // unpack calls.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path package = Package(row.bytes);
    const std::uintmax_t packageSize = fs::file_size(package);
    for (const bool oneMember : {false, true}) {
      SCOPED_TRACE(oneMember ? "PKG_UnPackFile" : "PKG_UnPack");
      TempDir dest;
      const LogWatch log;
      const unsigned char result = oneMember
                                       ? PKG_UnPackFile(package.c_str(), "big", dest.Path().c_str())
                                       : PKG_UnPack(package.c_str(), dest.Path().c_str(), 1);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(PKG_GetLastErrorCode(), 3);
      EXPECT_LE(BytesBelow(dest.Path()), packageSize);
      EXPECT_TRUE(TreeOf(dest.Path()).empty());
      EXPECT_THAT(log.NewText(),
                  HasSubstr(std::string(oneMember ? "PKG_UnPackFile" : "PKG_UnPack") +
                            ":Not a PKG File or File Error!(" + package.string() + ")\r\n"));
    }
  }
  // Each member on its own is fine.
  TempDir dest;
  // With a directory naming only the header inside outer's data, that header is a valid member and
  // unpacks as inner.htm.
  ASSERT_EQ(PKG_UnPack(Package(WithDirectory(BuildPackage12({nesting}), {284 + 280})).c_str(),
                       dest.Path().c_str(), 1),
            1);
  EXPECT_EQ(TreeOf(dest.Path()), Tree{"inner.htm"});
}

// Each row's written size must match the expected figure and stay within ExpandedSize with removed
// members skipped. The 960000 figure is (20004 - 4) * 48. PKG_UnPack's result is not checked,
// since the refused row makes it fail.
TEST_F(UnpackSafetyTest, UnpackingWritesNoMoreThanTheDirectoryPromises) {
  // Streams that hold more or less than their member claims, and a name that is refused: what
  // lands on disk is never more than the sizes read before unpacking.
  FixtureMember removed("\\gone.htm", std::string(500, 'g'));
  removed.removed = true;
  const struct {
    const char* name;
    std::string bytes;
    std::uintmax_t written;
  } rows[] = {
      {"stream holding more than its claim",
       BuildPackage12({CompressedMember("\\a.htm", kHundredAStream, 10)}), 10},
      {"stream holding less than its claim",
       BuildPackage12({CompressedMember("\\a.htm", kAbcStream, 200)}), 200},
      {"48 times expansion", BuildPackage12({ExpandingMember("\\z.htm", 20004)}), 960000},
      {"removed and refused members",
       BuildPackage12({{"\\a.htm", "aaaa"}, removed, {"\\..\\out.htm", "out"}}), 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int64_t promised = -1;
    ASSERT_EQ(pkg::ExpandedSize(platform::AsBytes(row.bytes), true, promised),
              pkg::PackageCheck::kOk);
    TempDir dest;
    PKG_UnPack(Package(row.bytes).c_str(), dest.Path().c_str(), 1);
    EXPECT_EQ(BytesBelow(dest.Path()), row.written);
    EXPECT_LE(BytesBelow(dest.Path()), static_cast<std::uintmax_t>(promised));
  }
}

// In both cases first.htm stays and last.htm is never written, so unpacking stops at the member
// that fails. A file in the folder's place gives code 7; a folder in the file's place gives code
// 2, with the full path logged.
TEST_F(UnpackSafetyTest, AMemberThatCannotBeWrittenFailsTheCallAndKeepsEarlierMembers) {
  const std::string bytes =
      BuildPackage12({{"\\first.htm", "1"}, {"\\blocked\\page.htm", "2"}, {"\\last.htm", "3"}});
  {
    SCOPED_TRACE("a file stands where a folder must go");
    TempDir dest;
    WriteFileBytes(dest / "blocked", "a file");
    EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), dest.Path().c_str(), 1), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), 7);
    EXPECT_EQ(TreeOf(dest.Path()), (Tree{"blocked", "first.htm"}));
  }
  {
    SCOPED_TRACE("a folder stands where the file must go");
    TempDir dest;
    fs::create_directories(dest / "blocked/page.htm");
    const LogWatch log;
    EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), dest.Path().c_str(), 1), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), 2);
    EXPECT_EQ(TreeOf(dest.Path()), (Tree{"blocked/", "blocked/page.htm/", "first.htm"}));
    EXPECT_THAT(log.NewText(), HasSubstr("PKG_UnPack:Open File Error!(" + dest.Path().string() +
                                         "/blocked/page.htm)\r\n"));
  }
}

// A destination below a regular file cannot be created, so both unpack calls fail with code 7. The
// final call shows that an empty destination is reported as code 6.
TEST_F(UnpackSafetyTest, ADestinationThatCannotBeMadeRecordsCode7First) {
  WriteFileBytes(m_temp / "file", "x");
  const fs::path under = m_temp / "file/out";
  const std::string bytes = BuildPackage12({{"\\pkg.spn", "x"}});
  const LogWatch log;
  EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), under.c_str(), 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 7);
  EXPECT_EQ(PKG_UnPackFile(Package(bytes).c_str(), "pkg.spn", under.c_str()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 7);  // the first code sticks
  EXPECT_THAT(log.NewText(), HasSubstr("PKG_UnPackFile:Could not Create Directory!(pkg.spn)\r\n"));
  EXPECT_EQ(PKG_UnPack(Package(bytes).c_str(), "", 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 6);
}

}  // namespace
}  // namespace pkg_test
