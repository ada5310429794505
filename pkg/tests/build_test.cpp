// Building member by member: creating, reopening, adding and closing packages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <random>

#include "pkg/pkg.h"
#include "pkg/tests/package_fixture.h"
#include "pkg/tests/pkg_test_support.h"
#include "platform/core/member_name.h"

namespace pkg_test {
namespace {

using ::testing::HasSubstr;
using Tree = std::set<std::string>;

// One member as ParseMembers read it from the raw bytes; flag is the compressed byte.
struct ParsedMember {
  size_t offset;
  std::string name;
  std::string type;
  int flag;
  int32_t fileSize;
  int32_t storedSize;
};

// Reads a layout-1.2 file back through its last trailer, independently of the library.
std::vector<ParsedMember> ParseMembers(const std::string& bytes) {
  std::vector<ParsedMember> members;
  // The trailer is the last 28 bytes: the directory offset at its start, and the entry count 4
  // bytes later.
  const int32_t directory = GetI32(bytes, bytes.size() - 28);
  const int32_t count = GetI32(bytes, bytes.size() - 24);
  for (int32_t i = 0; i < count; ++i) {
    // Each directory entry is 8 bytes, and its first 4 bytes are the offset of the member's
    // header.
    const auto offset = static_cast<size_t>(GetI32(bytes, directory + 8 * i));
    // A member header holds the name from byte 0, the type from 260, the compressed flag at 270,
    // the file size at 272 and the stored size at 276; it is 280 bytes in all, with the data
    // following.
    members.push_back({offset, bytes.substr(offset, bytes.find('\0', offset) - offset),
                       bytes.substr(offset + 260, bytes.find('\0', offset + 260) - offset - 260),
                       bytes[offset + 270], GetI32(bytes, offset + 272),
                       GetI32(bytes, offset + 276)});
  }
  return members;
}

// Each test gets its own temp folder, with sources under src/ and the package at built.pkg.
class BuildTest : public ::testing::Test {
 protected:
  fs::path Source(const std::string& name, const std::string& content) {
    const fs::path path = m_temp / "src" / name;
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, content);
    return path;
  }
  // Name start that keeps the path below src/.
  int32_t BelowSource() const {
    // The ANSI length of the src folder path; as nameStart it keeps the leading '\' and the path
    // below src.
    return static_cast<int32_t>(platform::HostPathToAnsi(m_temp / "src")->size());
  }
  TempDir m_temp;
  const fs::path m_package = m_temp / "built.pkg";
};

TEST_F(BuildTest, AnEmptyPackageIsHeaderAndTrailer) {
  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  const std::string bytes = ReadFileBytes(m_package);
  // 312 bytes: a 284-byte header and a 28-byte trailer, with no directory entries between them.
  ASSERT_EQ(bytes.size(), 312u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PKG\0", 4));
  // Version 1.2: major at 12, minor at 16, and the rest of the header zero.
  EXPECT_EQ(GetI32(bytes, 12), 1);
  EXPECT_EQ(GetI32(bytes, 16), 2);
  EXPECT_EQ(bytes.substr(20, 264), std::string(264, '\0'));
  // The empty directory starts at 284, right after the header, with a count of 0.
  EXPECT_EQ(GetI32(bytes, 284), 284);
  EXPECT_EQ(GetI32(bytes, 288), 0);
  EXPECT_EQ(bytes.substr(292), std::string("%%pkg trailer%%\0\0\0\0\0", 20));
}

TEST_F(BuildTest, MembersFollowTheHeaderAndRoundTripByteForByte) {
  std::string page;
  // Repetitive text, so compression clearly shrinks it.
  for (int i = 0; i < 3000; ++i) page += "<p>line " + std::to_string(i % 37) + "</p>\n";
  const std::string picture = "GIF89a\x01\x02\x03 not really compressible";
  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_EQ(PKG_AddToPack(handle, Source("a.htm", page).c_str(), -1), 1) << PKG_GetLastErrorMsg();
  // A .jpg name makes the file stored unchanged, whatever its bytes.
  ASSERT_EQ(PKG_AddToPack(handle, Source("b.jpg", picture).c_str(), -1), 1)
      << PKG_GetLastErrorMsg();
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);

  const std::string bytes = ReadFileBytes(m_package);
  const std::vector<ParsedMember> members = ParseMembers(bytes);
  ASSERT_EQ(members.size(), 2u);
  // The first member's header sits right after the package header, at 284.
  EXPECT_EQ(members[0].offset, 284u);
  EXPECT_EQ(members[0].name, "\\a.htm");
  EXPECT_EQ(members[0].type, "HTM");
  EXPECT_EQ(members[0].flag, 1);
  EXPECT_EQ(members[0].fileSize, static_cast<int32_t>(page.size()));
  EXPECT_LT(members[0].storedSize, members[0].fileSize);
  // A compressed member's data begins with a size field equal to the file size.
  EXPECT_EQ(GetI32(bytes, 284 + 280), members[0].fileSize);  // the stream's size field
  // The second header follows the first header (280 bytes) and its stored data.
  EXPECT_EQ(members[1].offset, 284u + 280 + members[0].storedSize);
  EXPECT_EQ(members[1].type, "JPG");
  EXPECT_EQ(members[1].flag, 0);
  EXPECT_EQ(members[1].storedSize, static_cast<int32_t>(picture.size()));
  // The directory starts where the last member ends.
  EXPECT_EQ(static_cast<size_t>(GetI32(bytes, bytes.size() - 28)),
            members[1].offset + 280 + picture.size());

  // Unpacking with skipRemoved 1 must give back both files byte for byte.
  ASSERT_EQ(PKG_UnPack(m_package.c_str(), (m_temp / "out").c_str(), 1), 1) << PKG_GetLastErrorMsg();
  EXPECT_EQ(ReadFileBytes(m_temp / "out/a.htm"), page);
  EXPECT_EQ(ReadFileBytes(m_temp / "out/b.jpg"), picture);
}

TEST_F(BuildTest, NameStartChoosesThePartOfTheSourcePathThatIsStored) {
  const fs::path source = Source("lesson/a.htm", "a");
  const int32_t below = BelowSource();
  // Row by row: below keeps "\lesson\a.htm", below + 1 drops the leading '\', below + 7 starts at
  // the '/' before a.htm ("lesson" is 6 bytes), below + 8 starts just after it, and -1 gives "\"
  // and the file name.
  const struct {
    int32_t nameStart;
    const char* name;
  } rows[] = {{-1, "\\a.htm"},
              {below, "\\lesson\\a.htm"},
              {below + 1, "lesson\\a.htm"},
              {below + 7, "\\a.htm"},
              {below + 8, "a.htm"}};
  void* handle = PKG_BuildPack(m_package.c_str());
  for (const auto& row : rows) ASSERT_EQ(PKG_AddToPack(handle, source.c_str(), row.nameStart), 1);
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  const std::vector<ParsedMember> members = ParseMembers(ReadFileBytes(m_package));
  ASSERT_EQ(members.size(), std::size(rows));
  for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].name, rows[i].name) << i;
}

TEST_F(BuildTest, EmptyFilesAndUnreadableSourcesGiveAnEmptyMemberOrNone) {
  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_EQ(PKG_AddToPack(handle, Source("empty.htm", "").c_str(), -1), 1);
  const LogWatch log;
  const fs::path missing = m_temp / "src/missing.htm";
  // A missing source records code 2 and logs the failure with its path; nothing is added.
  EXPECT_EQ(PKG_AddToPack(handle, missing.c_str(), -1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  EXPECT_THAT(log.NewText(), HasSubstr("addpkg:Open File Error!(" + missing.string() + ")\r\n"));
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  const std::vector<ParsedMember> members = ParseMembers(ReadFileBytes(m_package));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].flag, 1);
  EXPECT_EQ(members[0].fileSize, 0);
  EXPECT_EQ(members[0].storedSize, 0);
  // 284 header + 280 member header + no data + one 8-byte entry + 28 trailer = 600 bytes.
  EXPECT_EQ(ReadFileBytes(m_package).size(), 284u + 280 + 8 + 28);
  ASSERT_EQ(PKG_UnPack(m_package.c_str(), (m_temp / "out").c_str(), 1), 1);
  EXPECT_EQ(TreeOf(m_temp / "out"), Tree{"empty.htm"});
}

TEST_F(BuildTest, NamesThatDoNotFitOrCannotBeSaidInAnsiAreRefusedNotCut) {
  std::string longFolder;
  while (longFolder.size() < 270) longFolder += "folder-name-part/";
  // The path below src runs past 270 bytes, longer than a stored name may be.
  const fs::path longSource = Source(longFolder + "a.htm", "a");
  const fs::path oddSource = Source("bad-\xFF-name.htm", "a");  // not UTF-8: no ANSI form
  void* handle = PKG_BuildPack(m_package.c_str());
  const LogWatch log;
  // Code 6 is recorded instead of a cut name, and the log carries the source path.
  EXPECT_EQ(PKG_AddToPack(handle, longSource.c_str(), BelowSource()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 6);
  EXPECT_THAT(log.NewText(), HasSubstr("addpkg:Path is Wrong!(" + longSource.string() + ")\r\n"));
  EXPECT_EQ(PKG_AddToPack(handle, oddSource.c_str(), -1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 6);
  EXPECT_EQ(PKG_AddToPack(handle, longSource.c_str(), -1), 1);  // the file name alone fits
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  const std::vector<ParsedMember> members = ParseMembers(ReadFileBytes(m_package));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "\\a.htm");
}

TEST_F(BuildTest, HandlesAndWriteModeAreCheckedAtEveryCall) {
  const fs::path source = Source("a.htm", "a");
  // A package made with flags 0 leaves the write mode at 0 after it is closed.
  ASSERT_EQ(PKG_ClosePack(PKG_OpenPack((m_temp / "mode0.pkg").c_str(), 0), 0), 1);
  // Nothing open now: the write mode complaint comes first and sticks.
  EXPECT_EQ(PKG_AddToPack(nullptr, source.c_str(), -1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 11);
  EXPECT_EQ(PKG_ClosePack(nullptr, 0), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 8);

  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(PKG_AddToPack(handle, nullptr, -1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 8);
  int bogus = 0;
  // A pointer the library never returned is refused like NULL, with code 8.
  EXPECT_EQ(PKG_AddToPack(&bogus, source.c_str(), -1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 8);
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  // A closed handle is stale.
  EXPECT_EQ(PKG_AddToPack(handle, source.c_str(), -1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 8);
  EXPECT_EQ(PKG_ClosePack(handle, 0), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 8);
  EXPECT_EQ(PKG_RemoveFile(1, 2), 0);
}

TEST_F(BuildTest, OpenPackFlagsDecideBetweenRefusalComplaintAndSilence) {
  const fs::path source = Source("a.htm", "a");
  // flags bit 0 demands an existing file: code 1 is recorded, and no file is created.
  EXPECT_EQ(PKG_OpenPack((m_temp / "missing.pkg").c_str(), 1), nullptr);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_FALSE(fs::exists(m_temp / "missing.pkg"));
  // Only flags 2 lets AddToPack pass silently; 0 and 4 record 11 yet still add the member.
  const struct {
    int32_t flags;
    int32_t codeAfterAdd;
  } rows[] = {{0, 11}, {2, 0}, {4, 11}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    const fs::path path = m_temp / ("new" + std::to_string(row.flags) + ".pkg");
    void* handle = PKG_OpenPack(path.c_str(), row.flags);
    ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
    EXPECT_EQ(PKG_AddToPack(handle, source.c_str(), -1), 1);  // added all the same
    EXPECT_EQ(PKG_GetLastErrorCode(), row.codeAfterAdd);
    ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
    // Each package, whatever its flags, closes as a readable package holding a.htm.
    ASSERT_EQ(PKG_UnPackFile(path.c_str(), "a.htm", (m_temp / "out").c_str()), 1);
  }
}

TEST_F(BuildTest, ReopeningAppendsAfterTheOldTrailerAndKeepsEveryMember) {
  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_EQ(PKG_AddToPack(handle, Source("old.htm", "old member").c_str(), -1), 1);
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  const size_t oldSize = ReadFileBytes(m_package).size();

  // flags 1 on an existing package reopens it with its members.
  handle = PKG_OpenPack(m_package.c_str(), 1);
  ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  ASSERT_EQ(PKG_AddToPack(handle, Source("new.gif", "new member").c_str(), -1), 1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 0);
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);

  const std::string bytes = ReadFileBytes(m_package);
  // The old trailer stays where it was, its magic starting 20 bytes before the old size; the new
  // trailer ends the file.
  EXPECT_EQ(bytes.find("%%pkg trailer%%"), oldSize - 20);
  EXPECT_EQ(bytes.rfind("%%pkg trailer%%"), bytes.size() - 20);
  const std::vector<ParsedMember> members = ParseMembers(bytes);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "\\old.htm");
  EXPECT_EQ(members[1].name, "\\new.gif");
  // The new member's header starts at the old file's length, just after the old trailer.
  EXPECT_EQ(members[1].offset, oldSize);
  ASSERT_EQ(PKG_UnPack(m_package.c_str(), (m_temp / "out").c_str(), 1), 1);
  EXPECT_EQ(ReadFileBytes(m_temp / "out/old.htm"), "old member");
  EXPECT_EQ(ReadFileBytes(m_temp / "out/new.gif"), "new member");
}

TEST_F(BuildTest, ReopeningRefusesOldLayoutsAndForeignFiles) {
  const fs::path old = m_temp / "old.pkg";
  WriteFileBytes(old, BuildPackage11({{"\\a.htm", std::string(40, 'a')}}, 1, ""));
  const fs::path foreign = m_temp / "foreign.pkg";
  WriteFileBytes(foreign, std::string(400, 'x'));
  std::string cut = BuildPackage12({{"\\a.htm", "a"}});
  // A count of 1000 needs 8000 directory bytes, far past the end of this small file.
  PutI32(cut, cut.size() - 24, 1000);  // directory runs past the end
  const fs::path damaged = m_temp / "damaged.pkg";
  WriteFileBytes(damaged, cut);
  const LogWatch log;
  EXPECT_EQ(PKG_OpenPack(old.c_str(), 1), nullptr);
  EXPECT_EQ(PKG_GetLastErrorCode(), 5);
  // A 1.1 package records code 5 and logs its version as "(1.1)".
  EXPECT_THAT(log.NewText(), HasSubstr("PKG_OpenPack:Not Support This Version!(1.1)\r\n"));
  EXPECT_EQ(PKG_OpenPack(foreign.c_str(), 1), nullptr);
  EXPECT_EQ(PKG_GetLastErrorCode(), 3);
  EXPECT_EQ(PKG_OpenPack(damaged.c_str(), 1), nullptr);
  EXPECT_EQ(PKG_GetLastErrorCode(), 3);
  // A folder cannot be opened as a package: code 2, not 3.
  EXPECT_EQ(PKG_OpenPack(m_temp.Path().c_str(), 1), nullptr);  // a folder
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  // A package in a missing folder cannot be created: code 2.
  EXPECT_EQ(PKG_BuildPack((m_temp / "no/such/folder.pkg").c_str()), nullptr);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
}

TEST_F(BuildTest, StartingAnotherPackageFinishesTheOneLeftOpen) {
  const fs::path first = m_temp / "first.pkg";
  const fs::path second = m_temp / "second.pkg";
  void* handle = PKG_BuildPack(first.c_str());
  ASSERT_EQ(PKG_AddToPack(handle, Source("one.htm", "one").c_str(), -1), 1);
  // Starting a second package finishes the first, which then reads back with its one member.
  void* next = PKG_BuildPack(second.c_str());
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(PKG_AddToPack(next, Source("two.htm", "two").c_str(), -1), 1);
  ASSERT_EQ(PKG_ClosePack(next, 0), 1);
  ASSERT_EQ(ParseMembers(ReadFileBytes(first)).size(), 1u);
  const std::vector<ParsedMember> members = ParseMembers(ReadFileBytes(second));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "\\two.htm");
}

// Text whose adaptive code tree grows 17 levels deep: match lengths 53..60 are sent with counts
// that grow a little faster than Fibonacci numbers, each an exact slice of a block of 120 distinct
// bytes, and a last byte never sent before lands on the deepest leaf. No 16-bit code can send it.
std::string TextTooDeepToCode() {
  // The block holds 120 distinct bytes, 0x21 through 0x98.
  constexpr int kBlockSize = 120;
  std::string block;
  for (int i = 0; i < kBlockSize; ++i) block += static_cast<char>(0x21 + i);
  constexpr int kCounts[] = {233, 467, 723, 1237, 2032, 3393, 5628, 9361};
  std::vector<int> lengths;
  // lengths holds each match length 53 + k, kCounts[k] times, 23074 lengths in all.
  for (int k = 0; k < 8; ++k) lengths.insert(lengths.end(), kCounts[k], 53 + k);
  std::mt19937 random(1);
  // A shuffle with a fixed seed, so the text is the same on every run.
  for (size_t i = lengths.size(); i > 1; --i) std::swap(lengths[i - 1], lengths[random() % i]);
  // No slice boundary is followed twice by the same slice start within the window, so every match
  // ends exactly where its slice does.
  std::string text = block;
  std::deque<std::pair<int, int>> recent;
  // A slice may follow a boundary only if it does not start where the last one ended and the (end,
  // start) pair is not among the last 120 used.
  const auto isFresh = [&](int end, int start) {
    return start != end &&
           std::find(recent.begin(), recent.end(), std::pair(end, start)) == recent.end();
  };
  int end = kBlockSize;
  int sinceBlock = 0;
  const auto addSlice = [&](int start, int length) {
    recent.emplace_back(end, start);
    // Only the last 120 boundary pairs are remembered.
    if (recent.size() > 120) recent.pop_front();
    text += block.substr(start, length);
    end = start + length;
  };
  for (const int length : lengths) {
    // Once more than 3300 bytes of slices have been sent since the whole block, the block is sent
    // whole again if that pair is fresh.
    if (sinceBlock > 3300 && isFresh(end, 0)) {
      addSlice(0, kBlockSize);
      sinceBlock = 0;
    }
    int start;
    // The start is drawn so the slice fits in the block: for length 60 it ranges over 0..60.
    do start = static_cast<int>(random() % (kBlockSize - length + 1));
    while (!isFresh(end, start));
    addSlice(start, length);
    sinceBlock += length;
  }
  // 0xA1 lies outside the block's bytes, so it has never been sent before.
  return text + '\xA1';
}

TEST_F(BuildTest, AFileTheCompressorCannotCodeIsStoredUnchanged) {
  const std::string text = TextTooDeepToCode();
  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_EQ(PKG_AddToPack(handle, Source("deep.htm", text).c_str(), -1), 1)
      << PKG_GetLastErrorMsg();
  ASSERT_EQ(
      PKG_AddToPack(handle, Source("shallow.htm", text.substr(0, text.size() - 1)).c_str(), -1), 1);
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  const std::vector<ParsedMember> members = ParseMembers(ReadFileBytes(m_package));
  ASSERT_EQ(members.size(), 2u);
  // The text with its last byte cannot be coded, so it is stored: flag 0, and a stored size equal
  // to the text's size.
  EXPECT_EQ(members[0].flag, 0);
  EXPECT_EQ(members[0].storedSize, static_cast<int32_t>(text.size()));
  EXPECT_EQ(members[1].flag, 1) << "one byte less still codes";
  ASSERT_EQ(PKG_UnPack(m_package.c_str(), (m_temp / "out").c_str(), 1), 1) << PKG_GetLastErrorMsg();
  EXPECT_EQ(ReadFileBytes(m_temp / "out/deep.htm"), text);
  EXPECT_EQ(ReadFileBytes(m_temp / "out/shallow.htm"), text.substr(0, text.size() - 1));
}

// Fails every write past limitBytes in this process, as a full disk would.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored, so a write past the limit fails instead of ending the process.
  explicit FileSizeLimit(rlim_t limitBytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = limitBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit that was in force before.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

 private:
  rlimit m_old{};
};

TEST_F(BuildTest, AFullDiskFailsTheMemberAndLeavesThePackageAsItWas) {
  const fs::path small = Source("small.gif", "small");
  const fs::path big = Source("big.gif", std::string(20000, 'b'));
  void* handle = PKG_BuildPack(m_package.c_str());
  ASSERT_EQ(PKG_AddToPack(handle, small.c_str(), -1), 1);
  {
    // The package with the small member fits under 4096 bytes; the 20000-byte GIF, stored
    // uncompressed, does not.
    const FileSizeLimit limit(4096);
    EXPECT_EQ(PKG_AddToPack(handle, big.c_str(), -1), 0);
    EXPECT_EQ(PKG_GetLastErrorCode(), 10);
    EXPECT_STREQ(PKG_GetLastErrorMsg(), "Write File Error!");
  }
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1);
  ASSERT_EQ(PKG_UnPack(m_package.c_str(), (m_temp / "out").c_str(), 1), 1) << PKG_GetLastErrorMsg();
  // Unpacking finds only the member written before the failure.
  EXPECT_EQ(TreeOf(m_temp / "out"), Tree{"small.gif"});
}

}  // namespace
}  // namespace pkg_test
