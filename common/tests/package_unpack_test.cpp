// Unpacking through the package library and finding the entry file, against a scripted library
// that records its calls and writes the members it is given.
#include "common/package_unpack.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The library's calls are plain function pointers, so the script they follow is reached through
// one pointer that each test sets for its own lifetime.
struct ScriptedLibrary {
  // A name containing a slash becomes a subfolder under the destination when written.
  std::map<std::string, std::string> members;  // written under the destination on success
  bool succeeds = true;
  // Each call is stored as its name followed by its arguments as strings, so tests can compare
  // whole call sequences.
  std::vector<std::vector<std::string>> calls;

  // With no script alive the static pointer is null, so each test keeps its ScriptedLibrary alive
  // across every call that passes kCalls.
  ScriptedLibrary() { s_current = this; }
  ~ScriptedLibrary() { s_current = nullptr; }

  static unsigned char UnPack(const char* pkg, const char* dest, int32_t skipRemoved) {
    // skipRemoved is recorded as text; UnpackPackage is expected to pass 1.
    s_current->calls.push_back({"UnPack", pkg, dest, std::to_string(skipRemoved)});
    // On failure nothing is written, and the destination keeps whatever was already in it.
    if (s_current->succeeds)
      for (const auto& [name, bytes] : s_current->members)
        WriteFileBytes(fs::path(dest) / name, bytes);
    return s_current->succeeds ? 1 : 0;
  }
  static unsigned char UnPackFile(const char* pkg, const char* member, const char* dest) {
    s_current->calls.push_back({"UnPackFile", pkg, member, dest});
    // UnPackFile writes nothing; the ExtractDescription tests check only the recorded arguments.
    return s_current->succeeds ? 1 : 0;
  }
  // Aggregate initialization fills PackageLibrary's fields in their declared order.
  static constexpr PackageLibrary kCalls{&UnPack, &UnPackFile};
  static inline ScriptedLibrary* s_current = nullptr;
};

TEST(PackageExtension, AnyCaseForTheViewerExactlyLowerCaseForTheTestTool) {
  // Only a final extension of exactly pkg counts, in lower case for the exact rule. A bare name
  // pkg, a dot in a folder name, or .pkg followed by another extension do not count.
  const struct {
    const char* file;
    bool anyCase;
    bool exact;
  } rows[] = {
      {"/m/item.pkg", true, true},   {"/m/item.PKG", true, false},
      {"/m/item.Pkg", true, false},  {"/m/item.pkg.txt", false, false},
      {"/m/item.wav", false, false}, {"/m/pkg", false, false},
      {"/m/a.b/item", false, false}, {"/m/x.pkg/item.txt", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(HasPackageExtension(row.file, PackageExtensionRule::kAnyCase), row.anyCase);
    EXPECT_EQ(HasPackageExtension(row.file, PackageExtensionRule::kExactLowerCase), row.exact);
  }
}

TEST(UnpackPackage, TakesAFileThatIsNoPackageAsItsOwnEntry) {
  ScriptedLibrary library;
  TempDir dir;
  const struct {
    const char* file;
    PackageExtensionRule rule;
  } rows[] = {{"talk.wav", PackageExtensionRule::kAnyCase},
              {"notes.txt", PackageExtensionRule::kExactLowerCase},
              {"ITEM.PKG", PackageExtensionRule::kExactLowerCase}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    fs::path entry;
    EXPECT_TRUE(
        UnpackPackage(dir / row.file, dir / "out", entry, row.rule, ScriptedLibrary::kCalls));
    EXPECT_EQ(entry, dir / row.file);
  }
  // No row reached the library, and no output folder was made for any of them.
  EXPECT_TRUE(library.calls.empty());
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(UnpackPackage, UnpacksAndNamesTheEntryThenDropsTheDescription) {
  ScriptedLibrary library;
  // The entry sub\index.htm is matched by its last component only, so the file at the top of the
  // output is found.
  library.members = {{"pkg.spn", "[Options]\r\nMain.Entry=sub\\index.htm\r\n"},
                     {"index.htm", "<p>hi</p>"}};
  TempDir dir;
  // The second round unpacks into the same folder again and must give the same entry.
  for (const auto rule : {PackageExtensionRule::kAnyCase, PackageExtensionRule::kExactLowerCase}) {
    fs::path entry;
    ASSERT_TRUE(
        UnpackPackage(dir / "lesson.pkg", dir / "work", entry, rule, ScriptedLibrary::kCalls));
    EXPECT_EQ(entry, dir / "work" / "index.htm");
    EXPECT_EQ(ReadFileBytes(entry), "<p>hi</p>");
    EXPECT_FALSE(fs::exists(dir / "work" / "pkg.spn"));
  }
  const std::vector<std::string> call = {"UnPack", (dir / "lesson.pkg").string(),
                                         (dir / "work").string(), "1"};
  // Each unpack is a single UnPack call with the package, the output folder and 1.
  EXPECT_EQ(library.calls, (std::vector<std::vector<std::string>>{call, call}));
}

TEST(UnpackPackage, UnpacksBesideThePackageWhenNoFolderIsGiven) {
  ScriptedLibrary library;
  library.members = {{"pkg.spn", "Main.Entry=a.wav\r\n"}, {"a.wav", "RIFF"}};
  TempDir dir;
  fs::path entry;
  ASSERT_TRUE(UnpackPackage(dir / "Item.PKG", fs::path(), entry, PackageExtensionRule::kAnyCase,
                            ScriptedLibrary::kCalls));
  EXPECT_EQ(entry, dir / "a.wav");
  ASSERT_EQ(library.calls.size(), 1u);
  // The destination is the package's own folder, passed without a trailing separator.
  EXPECT_EQ(library.calls[0][2], dir.Path().string());
}

TEST(UnpackPackage, FindsTheEntryWithoutRegardToLetterCase) {
  // An exact-case match wins over one differing in case. When nothing matches, the named path
  // under the output folder is still returned, and an empty Main.Entry falls back to the key 1.
  const struct {
    const char* name;
    std::map<std::string, std::string> members;
    const char* entry;
  } rows[] = {
      {"exact name", {{"pkg.spn", "Main.Entry=Talk.WAV\r\n"}, {"Talk.WAV", "x"}}, "Talk.WAV"},
      {"other case", {{"pkg.spn", "Main.Entry=Talk.WAV\r\n"}, {"talk.wav", "x"}}, "talk.wav"},
      {"exact preferred",
       {{"pkg.spn", "Main.Entry=a.wav\r\n"}, {"A.WAV", "x"}, {"a.wav", "y"}},
       "a.wav"},
      {"not there at all",
       {{"pkg.spn", "Main.Entry=gone.wav\r\n"}, {"other.wav", "x"}},
       "gone.wav"},
      {"first file key",
       {{"pkg.spn", "Main.Entry=\r\n1=C:\\M\\INDEX.HTM\r\n"}, {"index.htm", "x"}},
       "index.htm"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedLibrary library;
    library.members = row.members;
    TempDir dir;
    fs::path entry;
    ASSERT_TRUE(UnpackPackage(dir / "p.pkg", dir / "out", entry, PackageExtensionRule::kAnyCase,
                              ScriptedLibrary::kCalls));
    EXPECT_EQ(entry, dir / "out" / row.entry);
  }
}

TEST(UnpackPackage, FailsWithoutAnEntryWhenTheLibraryFailsOrLeavesNoDescription) {
  const struct {
    const char* name;
    bool succeeds;
    std::map<std::string, std::string> members;
  } rows[] = {
      {"library fails", false, {{"a.wav", "x"}}},
      {"no description", true, {{"lesson/pkg.spn", "Main.Entry=a.wav\r\n"}, {"lesson/a.wav", "x"}}},
      {"description names nothing",
       true,
       {{"pkg.spn", "[Options]\r\nVersion=1.0\r\n"}, {"a.wav", "x"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedLibrary library;
    library.succeeds = row.succeeds;
    library.members = row.members;
    TempDir dir;
    // A description left by an earlier package must not stand in for this one's.
    WriteFileBytes(dir / "out" / "pkg.spn", "Main.Entry=stale.wav\r\n");
    // A failing call must leave the caller's entry as it was.
    fs::path entry = "untouched";
    EXPECT_FALSE(UnpackPackage(dir / "p.pkg", dir / "out", entry,
                               PackageExtensionRule::kExactLowerCase, ScriptedLibrary::kCalls));
    EXPECT_EQ(entry, "untouched");
    // The stale description is gone even after a failure, so it cannot name an entry on a later
    // call.
    EXPECT_FALSE(fs::exists(dir / "out" / "pkg.spn"));
  }
}

TEST(ExtractDescription, AsksForPkgSpnInAFolderEndingInASeparator) {
  ScriptedLibrary library;
  TempDir dir;
  EXPECT_TRUE(ExtractDescription(dir / "a.pkg", dir / "c", ScriptedLibrary::kCalls));
  // The folder passed on always ends in one separator: it is added when missing and not doubled
  // when present. An empty folder becomes the package's own folder.
  EXPECT_TRUE(
      ExtractDescription(dir / "a.pkg", (dir / "c").string() + "/", ScriptedLibrary::kCalls));
  EXPECT_TRUE(ExtractDescription(dir / "a.pkg", fs::path(), ScriptedLibrary::kCalls));
  library.succeeds = false;
  // A failed library call makes ExtractDescription return false, after exactly one call.
  EXPECT_FALSE(ExtractDescription(dir / "a.pkg", dir / "c", ScriptedLibrary::kCalls));
  const std::string pkg = (dir / "a.pkg").string();
  const std::string inC = (dir / "c").string() + "/";
  EXPECT_EQ(library.calls, (std::vector<std::vector<std::string>>{
                               {"UnPackFile", pkg, "pkg.spn", inC},
                               {"UnPackFile", pkg, "pkg.spn", inC},
                               {"UnPackFile", pkg, "pkg.spn", dir.Path().string() + "/"},
                               {"UnPackFile", pkg, "pkg.spn", inC}}));
}

}  // namespace
}  // namespace common
