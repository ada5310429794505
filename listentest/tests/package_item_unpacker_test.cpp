// The item unpacker's use of the package helpers: which files are unpacked, and where.
#include "listentest/package_item_unpacker.h"

#include <gtest/gtest.h>

#include "listentest/tool_files.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A package library that "unpacks" every package into one recording "a.wav" and its
// description; a package whose path ends in "broken.pkg" fails half-way.
struct RecordingLibrary {
  static inline int calls = 0;
  static unsigned char UnPack(const char* package, const char* destination, int32_t) {
    ++calls;
    std::filesystem::create_directories(destination);
    WriteFileBytes(std::filesystem::path(destination) / "a.wav", "recording");
    if (std::string(package).ends_with("broken.pkg")) return 0;
    WriteFileBytes(std::filesystem::path(destination) / "pkg.spn", "Main.Entry=sub\\a.wav\r\n");
    return 1;
  }
  static unsigned char UnPackFile(const char*, const char*, const char*) { return 0; }
};

TEST(PackageItemUnpacker, EachPackageGetsAFolderOfItsOwnAndOnlyExactPkgIsUnpacked) {
  TempDir root;
  RecordingLibrary::calls = 0;
  const common::PackageLibrary library{&RecordingLibrary::UnPack, &RecordingLibrary::UnPackFile};
  PackageItemUnpacker unpacker(root / "pack", library);
  WriteFileBytes(root / "x.PKG", "capitals");
  EXPECT_EQ(unpacker.Unpack(ToText(root / "x.PKG")), ToText(root / "x.PKG"));
  EXPECT_EQ(RecordingLibrary::calls, 0);
  EXPECT_FALSE(std::filesystem::exists(root / "pack"));

  // Two packages with the same member name, and the first one again: three folders. A folder
  // left by an earlier run is passed over; a package that fails leaves no folder.
  WriteFileBytes(root / "a.pkg", "package");
  WriteFileBytes(root / "b.pkg", "package");
  WriteFileBytes(root / "broken.pkg", "package");
  WriteFileBytes(root / "pack" / "3" / "left.txt", "from an earlier run");
  const struct {
    const char* package;
    std::optional<std::filesystem::path> entry;
  } rows[] = {{"a.pkg", root / "pack" / "1" / "a.wav"},
              {"b.pkg", root / "pack" / "2" / "a.wav"},
              {"broken.pkg", std::nullopt},
              {"a.pkg", root / "pack" / "5" / "a.wav"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.package);
    const std::optional<QString> entry = unpacker.Unpack(ToText(root / row.package));
    ASSERT_EQ(entry.has_value(), row.entry.has_value());
    if (!entry) continue;
    EXPECT_EQ(ToPath(*entry), *row.entry);
    EXPECT_TRUE(std::filesystem::exists(*row.entry));
    EXPECT_FALSE(std::filesystem::exists(row.entry->parent_path() / "pkg.spn"));
  }
  EXPECT_FALSE(std::filesystem::exists(root / "pack" / "4"));
  EXPECT_TRUE(std::filesystem::exists(root / "pack" / "3" / "left.txt"));
  EXPECT_EQ(RecordingLibrary::calls, 4);
}

}  // namespace
}  // namespace listentest
