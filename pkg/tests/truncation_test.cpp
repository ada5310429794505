// Every prefix of a valid package, as a cut-short download leaves it: neither unpacker crashes,
// writes outside its destination or more than the members hold, and a cut that loses data is
// reported with code 3.
#include <gtest/gtest.h>

#include <numeric>

#include "pkg/pkg.h"
#include "pkg/tests/package_fixture.h"
#include "pkg/tests/pkg_test_support.h"

namespace pkg_test {
namespace {

using Tree = std::set<std::string>;

std::uintmax_t BytesBelow(const fs::path& root) {
  std::uintmax_t total = 0;
  if (!fs::exists(root)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

struct CutCase {
  std::string name;
  std::string bytes;
  Tree unpacked;                  // what the whole package unpacks to
  std::uintmax_t memberBytes;     // the sum of the members' file sizes
  std::vector<size_t> validEnds;  // lengths at which a shorter package is whole (reopened ones)
  bool hasTrailer;                // layout 1.2: any other cut loses the trailer
};

const std::string kPage = "<html>" + std::string(100, 'p') + "lesson</html>";
const std::string kPicture = "GIF89a picture bytes";
const std::string kMore = "more text, more text, more text";

// A layout-1.2 package made by the library: a compressed page and a stored picture; reopened, it
// gains a member and keeps its old trailer in the middle.
std::pair<std::string, std::string> LibraryPackages(const fs::path& folder) {
  WriteFileBytes(folder / "page.htm", kPage);
  WriteFileBytes(folder / "pic.gif", kPicture);
  WriteFileBytes(folder / "more.txt", kMore);
  const fs::path package = folder / "built.pkg";
  void* handle = PKG_BuildPack(package.c_str());
  EXPECT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  EXPECT_EQ(PKG_AddToPack(handle, (folder / "page.htm").c_str(), -1), 1);
  EXPECT_EQ(PKG_AddToPack(handle, (folder / "pic.gif").c_str(), -1), 1);
  EXPECT_EQ(PKG_ClosePack(handle, 0), 1);
  const std::string built = ReadFileBytes(package);
  handle = PKG_OpenPack(package.c_str(), 1);
  EXPECT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  EXPECT_EQ(PKG_AddToPack(handle, (folder / "more.txt").c_str(), -1), 1);
  EXPECT_EQ(PKG_ClosePack(handle, 0), 1);
  return {built, ReadFileBytes(package)};
}

class TruncationTest : public ::testing::Test {
 protected:
  // Unpacks bytes with both unpackers and checks what a cut package may do.
  void CheckCut(const CutCase& cut, size_t length) {
    const std::string bytes = cut.bytes.substr(0, length);
    const fs::path package = m_temp / "cut.pkg";
    WriteFileBytes(package, bytes);
    const bool whole = length == cut.bytes.size();
    const bool validEnd = whole || std::find(cut.validEnds.begin(), cut.validEnds.end(), length) !=
                                       cut.validEnds.end();
    for (const bool oneMember : {false, true}) {
      SCOPED_TRACE(oneMember ? "PKG_UnPackFile" : "PKG_UnPack");
      const fs::path out = m_temp / "out";
      fs::remove_all(out);
      const unsigned char result = oneMember ? PKG_UnPackFile(package.c_str(), "", out.c_str())
                                             : PKG_UnPack(package.c_str(), out.c_str(), 1);
      const int32_t code = PKG_GetLastErrorCode();
      const Tree all = TreeOf(m_temp.Path());
      EXPECT_EQ(all.count("cut.pkg"), 1u);
      for (const std::string& entry : all)
        EXPECT_TRUE(entry == "cut.pkg" || entry.starts_with("out/")) << entry;
      EXPECT_LE(BytesBelow(out), cut.memberBytes);
      if (whole) {
        EXPECT_EQ(result, 1) << PKG_GetLastErrorMsg();
        if (!oneMember) {
          EXPECT_EQ(TreeOf(out), cut.unpacked);
        }
      } else if (cut.hasTrailer && !validEnd) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(code, 3) << PKG_GetLastErrorMsg();
        EXPECT_EQ(BytesBelow(out), 0u);
      } else if (result == 0) {
        // The old layout has no trailer: a cut inside a member's data is damage, a cut before a
        // whole header ends the walk there (and PKG_UnPackFile then finds no member: code 1).
        EXPECT_TRUE(code == 3 || (oneMember && code == 1 && length < cut.bytes.size()))
            << "code " << code << ": " << PKG_GetLastErrorMsg();
      }
    }
  }
  TempDir m_temp;
};

TEST_F(TruncationTest, EveryPrefixOfAValidPackageFailsSafely) {
  TempDir sources;
  const auto [built, reopened] = LibraryPackages(sources.Path());
  const std::vector<FixtureMember> oldMembers = {{"\\stored.htm", "stored page"},
                                                 CompressedMember("\\a.txt", kHundredAStream, 100),
                                                 CompressedMember("\\abc.txt", kAbcStream, 3)};
  const CutCase cases[] = {
      {"layout 1.2, stored and compressed",
       built,
       Tree{"page.htm", "pic.gif"},
       kPage.size() + kPicture.size(),
       {},
       true},
      {"layout 1.2, reopened and extended",
       reopened,
       Tree{"page.htm", "pic.gif", "more.txt"},
       kPage.size() + kPicture.size() + kMore.size(),
       {built.size()},
       true},
      {"layout 1.1, stored and compressed",
       BuildPackage11(oldMembers, 3, ""),
       Tree{"stored.htm", "a.txt", "abc.txt"},
       11 + 100 + 3,
       {},
       false},
  };
  for (const CutCase& cut : cases) {
    SCOPED_TRACE(cut.name);
    for (size_t length = 0; length <= cut.bytes.size(); ++length) {
      SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(cut.bytes.size()));
      CheckCut(cut, length);
      if (HasFailure()) return;  // one cut point's report is enough
    }
  }
}

}  // namespace
}  // namespace pkg_test
