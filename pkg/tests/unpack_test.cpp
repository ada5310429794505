// Unpacking through the exports: both layouts, single members, removed marks and damaged packages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/pkg.h"
#include "pkg/tests/package_fixture.h"
#include "pkg/tests/pkg_test_support.h"

namespace pkg_test {
namespace {

using ::testing::HasSubstr;
using Tree = std::set<std::string>;

// A package with a description and a page in a sub-folder, as the viewers receive them.
std::string LessonPackage() {
  // The description is stored under the root name \pkg.spn with CRLF line ends, and the page under
  // \sub\page.htm, so unpacking it must create a sub-folder as well as two files.
  return BuildPackage12({{"\\pkg.spn", "[Options]\r\nMain.Entry=page.htm\r\n", false, "SPN"},
                         {"\\sub\\page.htm", "<p>page</p>"}});
}

// Each test writes package bytes into m_temp and calls the exports on that file, reading the
// outcome back through the last error code and message.
class UnpackTest : public ::testing::Test {
 protected:
  // The default name is fixed, so each helper call overwrites the package written by the previous
  // one; that is how one test can unpack several different byte strings.
  fs::path Package(const std::string& bytes, const char* name = "lesson.pkg") {
    const fs::path path = m_temp / name;
    WriteFileBytes(path, bytes);
    return path;
  }
  // skip defaults to 1, which leaves out members marked removed;
  // RemovedMembersAreSkippedOnlyWhenAsked shows that 0 and 0x100 both keep them.
  unsigned char UnpackAll(const std::string& bytes, const fs::path& dest, int32_t skip = 1) {
    return PKG_UnPack(Package(bytes).c_str(), dest.c_str(), skip);
  }
  // Single-member unpacking matches `name` as a case-blind prefix of the file name and writes the
  // member flat into `dest`.
  unsigned char UnpackOne(const std::string& bytes, const char* name, const fs::path& dest) {
    return PKG_UnPackFile(Package(bytes).c_str(), name, dest.c_str());
  }
  TempDir m_temp;
};

// The two passes write into out0 and out1, named by the suffix length, so the second pass never
// sees the first pass's files.
TEST_F(UnpackTest, MembersLandBelowTheDestinationWithOrWithoutTrailingSlash) {
  for (const std::string suffix : {"", "/"}) {
    SCOPED_TRACE("destination ending in '" + suffix + "'");
    const fs::path out = m_temp / ("out" + std::to_string(suffix.size()));
    ASSERT_EQ(UnpackAll(LessonPackage(), out.string() + suffix), 1) << PKG_GetLastErrorMsg();
    EXPECT_EQ(PKG_GetLastErrorCode(), 0);
    // TreeOf lists folders with a trailing slash, as "sub/" shows, so the set also checks that no
    // extra folder was made.
    EXPECT_EQ(TreeOf(out), (Tree{"pkg.spn", "sub/", "sub/page.htm"}));
    EXPECT_EQ(ReadFileBytes(out / "sub/page.htm"), "<p>page</p>");
  }
}

// The third argument of CompressedMember is the file size the stream expands to; an empty stream
// with size 0 must still produce an empty file.
TEST_F(UnpackTest, CompressedMembersAreExpandedToTheirFileSize) {
  const std::string bytes = BuildPackage12({CompressedMember("\\abc.txt", kAbcStream, 3),
                                            CompressedMember("\\a.txt", kHundredAStream, 100),
                                            CompressedMember("\\empty.txt", "", 0)});
  ASSERT_EQ(UnpackAll(bytes, m_temp / "out"), 1) << PKG_GetLastErrorMsg();
  EXPECT_EQ(ReadFileBytes(m_temp / "out/abc.txt"), "abc");
  EXPECT_EQ(ReadFileBytes(m_temp / "out/a.txt"), std::string(100, 'a'));
  EXPECT_EQ(ReadFileBytes(m_temp / "out/empty.txt"), "");
}

TEST_F(UnpackTest, ASizeFieldThatDisagreesNeverChangesHowMuchIsWritten) {
  // The member header decides the length: a larger size field is cut, a smaller one is padded.
  ASSERT_EQ(UnpackAll(BuildPackage12({CompressedMember("\\shorter.txt", kHundredAStream, 10),
                                      CompressedMember("\\longer.txt", kAbcStream, 5)}),
                      m_temp / "out"),
            1);
  // kHundredAStream expands to 100 'a' bytes, but a size field of 10 lets only the first 10 reach
  // the file.
  EXPECT_EQ(ReadFileBytes(m_temp / "out/shorter.txt"), std::string(10, 'a'));
  const std::string padded = ReadFileBytes(m_temp / "out/longer.txt");
  // kAbcStream expands to 3 bytes, and the size field of 5 makes the file 5 bytes long; only the
  // first three are checked because the padding bytes are not asserted.
  ASSERT_EQ(padded.size(), 5u);
  EXPECT_EQ(padded.substr(0, 3), "abc");
}

TEST_F(UnpackTest, AnEmptyPackageUnpacksToNothing) {
  ASSERT_EQ(UnpackAll(BuildPackage12({}), m_temp / "out"), 1);
  EXPECT_TRUE(TreeOf(m_temp / "out").empty());
}

// The 5000-byte file already there must be truncated, not overwritten in place; otherwise the tail
// of 'x' bytes would survive after the 11 new ones.
TEST_F(UnpackTest, UnpackingOverExistingFilesReplacesThem) {
  fs::create_directories(m_temp / "out/sub");
  WriteFileBytes(m_temp / "out/sub/page.htm", std::string(5000, 'x'));
  ASSERT_EQ(UnpackAll(LessonPackage(), m_temp / "out"), 1);
  EXPECT_EQ(ReadFileBytes(m_temp / "out/sub/page.htm"), "<p>page</p>");
}

TEST_F(UnpackTest, RemovedMembersAreSkippedOnlyWhenAsked) {
  FixtureMember removed{"\\gone.htm", "gone"};
  removed.removed = true;
  const std::string bytes = BuildPackage12({{"\\kept.htm", "kept"}, removed});
  const struct {
    int32_t skip;
    Tree tree;
  } rows[] = {{1, {"kept.htm"}}, {0, {"kept.htm", "gone.htm"}}, {0x100, {"kept.htm", "gone.htm"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.skip);
    // The folders are out1, out0 and out256, one per row.
    const fs::path out = m_temp / ("out" + std::to_string(row.skip));
    ASSERT_EQ(UnpackAll(bytes, out, row.skip), 1);
    EXPECT_EQ(TreeOf(out), row.tree);
  }
  // Single-member unpacking ignores the removed mark: the prefix "gone" still finds and writes the
  // removed member.
  ASSERT_EQ(UnpackOne(bytes, "gone", m_temp / "one"), 1);
  EXPECT_EQ(TreeOf(m_temp / "one"), Tree{"gone.htm"});
}

// The same two members must come out whether the count handed to BuildPackage11 is 1 or 2, and
// they land under the folder name stored in the package.
TEST_F(UnpackTest, OldLayoutPutsMembersUnderItsFolderAndReadsEitherCount) {
  const std::vector<FixtureMember> members = {{"\\a.htm", "first"}, {"\\img\\b.gif", "second"}};
  for (const int32_t count : {1, 2}) {
    SCOPED_TRACE(count);
    const fs::path out = m_temp / ("out" + std::to_string(count));
    ASSERT_EQ(UnpackAll(BuildPackage11(members, count, "lesson"), out), 1) << PKG_GetLastErrorMsg();
    EXPECT_EQ(TreeOf(out), (Tree{"lesson/", "lesson/a.htm", "lesson/img/", "lesson/img/b.gif"}));
  }
  // With an empty folder name, the members land directly below the destination.
  ASSERT_EQ(UnpackAll(BuildPackage11(members, 2, ""), m_temp / "flat"), 1);
  EXPECT_EQ(TreeOf(m_temp / "flat"), (Tree{"a.htm", "img/", "img/b.gif"}));
  // The single-member search walks on to later members, and writes them flat.
  ASSERT_EQ(UnpackOne(BuildPackage11(members, 2, "lesson"), "b.gif", m_temp / "one"), 1);
  EXPECT_EQ(TreeOf(m_temp / "one"), Tree{"b.gif"});
}

TEST_F(UnpackTest, OneMemberIsFoundByThePrefixOfItsFileNameInAnyCase) {
  const std::string bytes =
      BuildPackage12({{"\\sub\\page.htm", "page"}, {"\\PKG.SPN.old", "old"}, {"\\PKG.SPN", "new"}});
  const struct {
    const char* wanted;
    const char* written;
    const char* content;
  } rows[] = {
      {"page.htm", "page.htm", "page"},   // flat: the sub-folder is dropped
      {"PAGE", "page.htm", "page"},       // a prefix, in any case
      {"", "page.htm", "page"},           // the empty name matches the first member
      {"pkg.spn", "PKG.SPN.old", "old"},  // the first match wins, even a longer name
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wanted);
    for (const std::string suffix : {"", "/"}) {
      // A fresh folder for each pass lets TreeOf see only the one member that pass wrote.
      TempDir out;
      ASSERT_EQ(UnpackOne(bytes, row.wanted, out.Path().string() + suffix), 1)
          << PKG_GetLastErrorMsg();
      EXPECT_EQ(TreeOf(out.Path()), Tree{row.written});
      EXPECT_EQ(ReadFileBytes(out / row.written), row.content);
    }
  }
}

// LogWatch exposes through NewText the log text written since it was built, so the check sees only
// this call's line.
TEST_F(UnpackTest, AMissingMemberFailsWithCode1AndItsNameInTheLog) {
  const LogWatch log;
  const fs::path out = m_temp / "out";
  EXPECT_EQ(UnpackOne(LessonPackage(), "missing-member.htm", out), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_STREQ(PKG_GetLastErrorMsg(), "No This File!");
  EXPECT_THAT(log.NewText(), HasSubstr("PKG_UnPackFile:No This File!(missing-member.htm)\r\n"));
  // A failed lookup must not create an empty output file.
  EXPECT_FALSE(fs::exists(out / "missing-member.htm"));
}

TEST_F(UnpackTest, UnreadableOrForeignPackagesFailWithTheirCodeAndWriteNothing) {
  const std::string good = LessonPackage();
  std::string lowerMagic = good;
  // The magic is compared in its exact case, so "pkg" in place of "PKG" is refused with code 3.
  lowerMagic.replace(0, 3, "pkg");
  std::string noTrailer = good;
  // Changing the byte ten from the end breaks the trailer, so the package counts as unreadable.
  noTrailer[good.size() - 10] = '!';
  std::string version13 = good;
  // As the row names show, the 32-bit values at offsets 12 and 16 carry the major and minor
  // version; either unsupported version fails with 5, not 3.
  PutI32(version13, 16, 3);
  std::string version20 = good;
  PutI32(version20, 12, 2);
  PutI32(version20, 16, 0);
  const struct {
    const char* name;
    std::string bytes;
    int32_t code;
  } rows[] = {
      {"empty file", "", 3},
      {"311 bytes", "PKG" + std::string(308, '\0'), 3},
      {"lower-case magic", lowerMagic, 3},
      {"no trailer", noTrailer, 3},
      {"version 1.3", version13, 5},
      {"version 2.0", version20, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir out;
    EXPECT_EQ(UnpackAll(row.bytes, out.Path()), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), row.code) << PKG_GetLastErrorMsg();
    EXPECT_EQ(UnpackOne(row.bytes, "pkg.spn", out.Path()), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), row.code) << PKG_GetLastErrorMsg();
    // Both calls fail before writing anything, for every row.
    EXPECT_TRUE(out.IsEmpty());
  }
}

// A null argument gives code 1, while a package path that is missing or names a folder gives 2.
TEST_F(UnpackTest, MissingArgumentsAndMissingPackagesHaveTheirCodes) {
  const fs::path missing = m_temp / "missing.pkg";
  EXPECT_EQ(PKG_UnPack(nullptr, m_temp.Path().c_str(), 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_EQ(PKG_UnPack(missing.c_str(), nullptr, 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_EQ(PKG_UnPackFile(missing.c_str(), nullptr, m_temp.Path().c_str()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_EQ(PKG_UnPack(missing.c_str(), m_temp.Path().c_str(), 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  EXPECT_EQ(PKG_UnPackFile(missing.c_str(), "pkg.spn", m_temp.Path().c_str()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  EXPECT_EQ(PKG_UnPack(m_temp.Path().c_str(), (m_temp / "out").c_str(), 1), 0);  // a folder
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  // A successful call clears what an earlier one left.
  EXPECT_EQ(UnpackAll(LessonPackage(), m_temp / "out"), 1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 0);
  EXPECT_STREQ(PKG_GetLastErrorMsg(), "No Error.");
}

TEST_F(UnpackTest, AMemberOutsideThePackageFailsWithCode3AndKeepsEarlierMembers) {
  std::string bytes = BuildPackage12({{"\\first.htm", "first"}, {"\\second.htm", "second"}});
  // The directory offset is read 28 bytes before the end. A value 100 bytes beyond the end of the
  // file is then written eight bytes into that directory; unpacking writes first.htm first and
  // then stops with code 3.
  const int32_t directory = GetI32(bytes, bytes.size() - 28);
  PutI32(bytes, static_cast<size_t>(directory) + 8, static_cast<int32_t>(bytes.size()) + 100);
  const fs::path out = m_temp / "out";
  EXPECT_EQ(UnpackAll(bytes, out), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 3);
  EXPECT_EQ(TreeOf(out), Tree{"first.htm"});
  // The single-member search meets the same damage before it finds a match.
  EXPECT_EQ(UnpackOne(bytes, "second", m_temp / "one"), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 3);
}

// Unlike the 5-byte claim that was padded above, a size of INT32_MAX, a stored member claiming
// 4000 bytes for 5, or a negative size all fail with 3 after ok.htm is written.
TEST_F(UnpackTest, SizeClaimsBeyondTheStoredDataAreDamageNotAllocations) {
  const FixtureMember huge = CompressedMember("\\huge.txt", kAbcStream, INT32_MAX);
  FixtureMember stored{"\\stored.txt", "short"};
  stored.fileSize = 4000;
  FixtureMember negative{"\\negative.txt", "abc"};
  negative.fileSize = -1;
  for (const FixtureMember& member : {huge, stored, negative}) {
    SCOPED_TRACE(member.name);
    TempDir out;
    EXPECT_EQ(UnpackAll(BuildPackage12({{"\\ok.htm", "ok"}, member}), out.Path()), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), 3);
    EXPECT_EQ(TreeOf(out.Path()), Tree{"ok.htm"});
  }
}

}  // namespace
}  // namespace pkg_test
