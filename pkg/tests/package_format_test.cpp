// The byte rules of packages: records, naming rules, acceptance checks and the member walk.
#include <gtest/gtest.h>

#include <span>

#include "pkg/error_codes.h"
#include "pkg/package_format.h"
#include "pkg/package_reader.h"
#include "pkg/tests/package_fixture.h"

namespace pkg {
namespace {

using pkg_test::BuildPackage11;
using pkg_test::BuildPackage12;
using pkg_test::FixtureMember;
using pkg_test::PutI32;

// Views the string's bytes without copying. The span is valid only while that string lives
// unchanged.
std::span<const std::byte> View(const std::string& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

// Walks a package and returns the stored names visited and how the walk ended.
struct WalkResult {
  std::vector<std::string> names;
  WalkStep last = WalkStep::kEnd;
};
// CheckPackage fills the info that MemberWalk needs, so it runs first. A failed check is recorded
// as a non-fatal expectation, and the walk still runs.
WalkResult Walk(const std::string& bytes) {
  PackageInfo info;
  EXPECT_EQ(CheckPackage(View(bytes), info), PackageCheck::kOk);
  MemberWalk walk(View(bytes), info);
  WalkResult result;
  // Assigning inside the condition keeps the step that ended the loop, kEnd or kDamaged, in
  // result.last.
  for (MemberView member; (result.last = walk.Next(member)) == WalkStep::kMember;)
    result.names.emplace_back(member.storedName);
  return result;
}

// Each row pairs a path with its expected type text and whether IsStoredUnchanged holds. The text
// is the upper-cased part after the last '.' of the whole path, or "Unknown" if there is none.
TEST(PackageFormat, TypeTextAndStoredFlagFollowTheExtensionOfTheWholePath) {
  const struct {
    const char* path;
    const char* type;
    bool unchanged;
  } rows[] = {
      {"C:\\mat\\photo.jpeg", "JPEG", true},
      {"C:\\mat\\photo.JPG", "JPG", true},
      {"C:\\mat\\song.Mp3", "MP3", true},
      {"C:\\mat\\a.jp", "JP", true},  // a fragment of the list counts
      {"C:\\mat\\file.", "", true},   // so does the empty extension
      {"C:\\mat\\page.htm", "HTM", false},
      {"C:\\mat\\readme", "Unknown", false},
      {"C:\\mat\\data.jp2", "JP2", false},
      {"C:\\doc.x\\notes", "X\\NOTES", false},  // a '.' in a folder name counts too
      {"C:\\mat\\a.12345678", "12345678", false},
      {"C:\\mat\\a.verylongext", "VERYLONGE", false},  // cut to the field, always compressed
      {"C:\\mat\\a.gif123456", "GIF123456", false},
      {"C:\\mat\\a.\x81\x61x", "\x81\x61X", false},        // a letter as second byte stays as it is
      {"C:\\mat\\a.12345678\x95\x5C", "12345678", false},  // never cut inside a character
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(TypeTextFor(row.path), row.type);
    // The text must stay strictly shorter than the field, so a terminating NUL always fits.
    EXPECT_LT(TypeTextFor(row.path).size(), kTypeFieldSize);
    EXPECT_EQ(IsStoredUnchanged(row.path), row.unchanged);
  }
}

// In "C:\\mat\\a.htm" index 6 is the backslash after "mat", so a start of 6 gives "\\a.htm" and 7
// gives "a.htm". A negative start takes the last backslash. A start at or past the end (12, 400)
// gives "". The double-byte rows show that a 0x5C following a lead byte is not taken as a
// separator.
TEST(PackageFormat, StoredNameStartsAtTheNameStartOrTheLastBackslash) {
  const struct {
    const char* path;
    int32_t nameStart;
    const char* name;
  } rows[] = {
      {"C:\\mat\\lesson\\a.htm", 6, "\\lesson\\a.htm"},
      {"C:\\mat\\lesson\\a.htm", -1, "\\a.htm"},
      {"C:\\mat\\a.htm", 6, "\\a.htm"},
      {"C:\\mat\\a.htm", 7, "a.htm"},
      {"C:\\mat\\a.htm", -7, "\\a.htm"},
      {"a.htm", -1, ""},
      {"C:\\mat\\a.htm", 12, ""},
      {"C:\\mat\\a.htm", 400, ""},
      {"C:\\mat\\\x95\x5C"
       "abc.htm",
       -1,
       "\\\x95\x5C"
       "abc.htm"},                                           // 昞: second byte 0x5C
      {"C:\\\xBB\x5C\\\x81\x5C.htm", -1, "\\\x81\x5C.htm"},  // 籠\乗.htm
      {"\x81\x5C.htm", -1, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " from " + std::to_string(row.nameStart));
    EXPECT_EQ(StoredNameFor(row.path, row.nameStart), row.name);
  }
}

TEST(PackageFormat, ReadersAcceptOnlyPackagesOfKnownVersionsWithTheirTrailer) {
  const std::string good = BuildPackage12({});
  // 312 bytes: a 284-byte header plus a 28-byte trailer. The 311-byte row is one short of this.
  ASSERT_EQ(good.size(), kMinPackageSize);
  std::string lowerMagic = good;
  lowerMagic.replace(0, 3, "pkg");
  std::string shortFile = good.substr(0, 311);
  std::string noTrailer = good;
  // The trailer starts 28 bytes before the end, so size - 20 is its byte 8, the first byte of the
  // tag, which no longer matches.
  noTrailer[good.size() - 20] = 'x';
  // Rewrites the major and minor fields at 12 and 16 of the header built by Header.
  const auto versioned = [&](int32_t major, int32_t minor) {
    std::string bytes = good;
    PutI32(bytes, 12, major);
    PutI32(bytes, 16, minor);
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    PackageCheck check;
    Layout layout;
  } rows[] = {
      {"empty package", good, PackageCheck::kOk, Layout::k12},
      {"311 bytes", shortFile, PackageCheck::kNotPackage, Layout::k12},
      {"lower-case magic", lowerMagic, PackageCheck::kNotPackage, Layout::k12},
      {"no trailer", noTrailer, PackageCheck::kNotPackage, Layout::k12},
      {"version 1.3", versioned(1, 3), PackageCheck::kVersion, Layout::k12},
      {"version 2.0", versioned(2, 0), PackageCheck::kVersion, Layout::k12},
      {"version 1.0 reads as 1.2", versioned(1, 0), PackageCheck::kOk, Layout::k12},
      {"negative version reads as 1.2", versioned(-1, -5), PackageCheck::kOk, Layout::k12},
      {"version 1.1 without trailer", BuildPackage11({{"\\a", std::string(40, 'a')}}, 1, ""),
       PackageCheck::kOk, Layout::k11},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PackageInfo info;
    EXPECT_EQ(CheckPackage(View(row.bytes), info), row.check);
    if (row.check == PackageCheck::kOk) {
      EXPECT_EQ(info.layout, row.layout);
    }
  }
  PackageInfo info;
  // Even when the check fails with kVersion, info still carries the version numbers read.
  ASSERT_EQ(CheckPackage(View(versioned(2, 0)), info), PackageCheck::kVersion);
  EXPECT_EQ(info.majorVersion, 2);
  EXPECT_EQ(info.minorVersion, 0);
}

// The old package is 284 + 280 + 3 + 8 + 28 = 603 bytes, so the new member starts at 603. The new
// directory lists offsets 284 and 603, and the walk must skip the old directory and trailer
// between them.
TEST(PackageFormat, WalkFollowsOnlyTheLastTrailerOfAnExtendedPackage) {
  // An extended package keeps its old directory and trailer as dead bytes in the middle.
  const std::string old = BuildPackage12({{"\\old.htm", "old"}});
  std::string extended = old;
  const int32_t second = static_cast<int32_t>(extended.size());
  extended += pkg_test::MemberBytes({"\\new.htm", "new"});
  std::string tail(16, '\0');
  PutI32(tail, 0, 284);
  PutI32(tail, 8, second);
  const int32_t directory = static_cast<int32_t>(extended.size());
  std::string trailer(28, '\0');
  PutI32(trailer, 0, directory);
  PutI32(trailer, 4, 2);
  // Built with an explicit length so the NUL after the text is part of the 16 bytes.
  trailer.replace(8, 16, std::string("%%pkg trailer%%\0", 16));
  extended += tail + trailer;
  const WalkResult result = Walk(extended);
  EXPECT_EQ(result.names, (std::vector<std::string>{"\\old.htm", "\\new.htm"}));
  EXPECT_EQ(result.last, WalkStep::kEnd);
}

// Every row leaves the first member intact and breaks the second, so the walk must yield
// "\\first.htm" and then kDamaged rather than kEnd.
TEST(PackageFormat, WalkStopsAtMembersThatLeaveThePackageOrLieAboutTheirSize) {
  const FixtureMember first{"\\first.htm", "first"};
  const auto withEntryOffset = [&](int32_t offset) {
    std::string bytes = BuildPackage12({first, {"\\second.htm", "second"}});
    const int32_t directory = pkg_test::GetI32(bytes, bytes.size() - 28);
    // The directory offset plus 8 is the second entry's header-offset field.
    PutI32(bytes, static_cast<size_t>(directory) + 8, offset);
    return bytes;
  };
  std::string storedPastEnd = BuildPackage12({first, {"\\second.htm", "second"}});
  // The second header starts at 284 + 280 + 5 = 569, after the five bytes "first", and +276
  // reaches its stored-size field.
  PutI32(storedPastEnd, 284 + 280 + 5 + 276, 1 << 30);
  std::string countPastEnd = BuildPackage12({first});
  // The trailer starts 28 bytes before the end, so size - 24 is its entry-count field.
  PutI32(countPastEnd, countPastEnd.size() - 24, 1000);
  FixtureMember shortStored{"\\second.htm", "second"};
  // The data "second" is 6 bytes while the claim is 7.
  shortStored.fileSize = 7;  // a stored member is its data
  FixtureMember hugeClaim{"\\second.htm", pkg_test::kAbcStream, true};
  hugeClaim.fileSize = 1 << 30;  // eight stream bytes cannot expand to a gigabyte
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"entry past the end", withEntryOffset(1 << 20)},
      {"entry negative", withEntryOffset(-5)},
      {"entry at the trailer",
       withEntryOffset(static_cast<int32_t>(withEntryOffset(0).size()) - 20)},
      {"stored size past the end", storedPastEnd},
      {"directory count past the end", countPastEnd},
      {"stored member shorter than its file", BuildPackage12({first, shortStored})},
      {"stream too short for its file", BuildPackage12({first, hugeClaim})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const WalkResult result = Walk(row.bytes);
    EXPECT_EQ(result.names, std::vector<std::string>{"\\first.htm"});
    EXPECT_EQ(result.last, WalkStep::kDamaged);
  }
}

// The counts map as follows: 3 and 2 give all three members; 1 gives two; 0 gives one; -1 gives
// none. A count of 100 stops at the last whole header, still with kEnd.
TEST(PackageFormat, OldLayoutReadsUpToCountPlusOneWholeHeaders) {
  const std::vector<FixtureMember> members = {
      {"\\a.htm", "aaaa"}, {"\\b.htm", "bb"}, {"\\c.htm", ""}};
  const struct {
    int32_t count;
    size_t expected;
  } rows[] = {{3, 3}, {2, 3}, {1, 2}, {0, 1}, {-1, 0}, {100, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    const WalkResult result = Walk(BuildPackage11(members, row.count, "lesson"));
    EXPECT_EQ(result.names.size(), row.expected);
    EXPECT_EQ(result.last, WalkStep::kEnd);
  }
  // A header that fits but whose data does not is damage, not the end.
  std::string cut = BuildPackage11(members, 3, "");
  cut.resize(cut.size() - 1);
  cut += std::string(300, '\0');
  PutI32(cut, 284 + 280 + 4 + 276, 1 << 20);
  const WalkResult damaged = Walk(cut);
  EXPECT_EQ(damaged.names, std::vector<std::string>{"\\a.htm"});
  EXPECT_EQ(damaged.last, WalkStep::kDamaged);
}

// Checks that the bound covers the real sizes of both library streams. ExpandingMember's claim for
// 1004 bytes, (1004 - 4) * 48 = 48000, lies under it.
TEST(PackageFormat, LibraryStreamsStayWithinTheExpansionBound) {
  EXPECT_GE(MaxExpandedSize(static_cast<int64_t>(pkg_test::kHundredAStream.size())), 100);
  EXPECT_GE(MaxExpandedSize(static_cast<int64_t>(pkg_test::kAbcStream.size())), 3);
  // Sixty bytes per ten bits is the most any stream can carry.
  EXPECT_LT(MaxExpandedSize(1004), 1000 * 48 + 100);
}

// The first sum skips removed members, the second counts them. For example, 4 + 2 = 6, plus the 8
// bytes of "removed!" gives 14. The expanding row is (1004 - 4) * 48 = 48000. Rows that fail must
// leave the result at 0.
TEST(PackageFormat, ExpandedSizeAddsTheDirectorysFileSizesOfWhatUnpackingWrites) {
  FixtureMember removed{"\\old.htm", "removed!"};
  removed.removed = true;
  const FixtureMember plain{"\\a.htm", "aaaa"};
  std::string shared = BuildPackage12({plain});
  shared = pkg_test::WithDirectory(shared, {284, 284});
  std::string damaged = BuildPackage12({plain});
  // 284 + 276 is the first member's stored-size field.
  PutI32(damaged, 284 + 276, 1 << 20);  // stored size past the end
  const struct {
    const char* name;
    std::string bytes;
    PackageCheck check;
    int64_t skippingRemoved;
    int64_t all;
  } rows[] = {
      {"empty", BuildPackage12({}), PackageCheck::kOk, 0, 0},
      {"stored members and a removed one", BuildPackage12({plain, {"\\b.htm", "bb"}, removed}),
       PackageCheck::kOk, 6, 14},
      // The claim counts, not what the stream holds: unpacking writes exactly the claim.
      {"stream claiming less than it holds",
       BuildPackage12({pkg_test::CompressedMember("\\a.htm", pkg_test::kHundredAStream, 10)}),
       PackageCheck::kOk, 10, 10},
      {"stream expanding 48 times", BuildPackage12({pkg_test::ExpandingMember("\\z.htm", 1004)}),
       PackageCheck::kOk, 48000, 48000},
      {"old layout", BuildPackage11({plain, {"\\b.htm", "bb"}}, 2, "lesson"), PackageCheck::kOk, 6,
       6},
      {"one member twice", shared, PackageCheck::kNotPackage, 0, 0},
      {"damaged member", damaged, PackageCheck::kNotPackage, 0, 0},
      {"version 1.3", BuildPackage12({plain}, 1, 3), PackageCheck::kVersion, 0, 0},
      {"not a package", std::string(400, 'x'), PackageCheck::kNotPackage, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting at -1 shows that the call also writes the output when it fails.
    int64_t bytes = -1;
    EXPECT_EQ(ExpandedSize(View(row.bytes), true, bytes), row.check);
    EXPECT_EQ(bytes, row.skippingRemoved);
    EXPECT_EQ(ExpandedSize(View(row.bytes), false, bytes), row.check);
    EXPECT_EQ(bytes, row.all);
  }
}

// Codes 0 to 11 index the message table, so code 3 is the "Not a PKG File" text and 6 is "Path is
// Wrong!". Any other value, negative ones included, gets the fallback.
TEST(ErrorMessages, EveryCodeHasItsTextAndUnknownCodesAFallback) {
  const char* expected[] = {"No Error.",
                            "No This File!",
                            "Open File Error!",
                            "Not a PKG File or File Error!",
                            "Alloc Memory Failed!",
                            "Not Support This Version!",
                            "Path is Wrong!",
                            "Could not Create Directory!",
                            "Handle is Null!",
                            "Read File Error!",
                            "Write File Error!",
                            "Access is Deny!"};
  for (int32_t code = 0; code < 12; ++code)
    EXPECT_STREQ(ErrorMessage(code), expected[code]) << code;
  for (const int32_t code : {12, 1000, -1, INT32_MIN})
    EXPECT_STREQ(ErrorMessage(code), "Not this error msg!") << code;
}

}  // namespace
}  // namespace pkg
