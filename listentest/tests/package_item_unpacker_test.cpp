// The item unpacker's use of the package helpers: which files are unpacked, and where.
#include "listentest/package_item_unpacker.h"

#include <gtest/gtest.h>

#include "listentest/tool_files.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A package library that "unpacks" every package into one recording and its description.
struct RecordingLibrary {
  static inline int calls = 0;
  static inline std::string lastDestination;
  static unsigned char UnPack(const char*, const char* destination, int32_t) {
    ++calls;
    lastDestination = destination;
    std::filesystem::create_directories(destination);
    WriteFileBytes(std::filesystem::path(destination) / "pkg.spn", "Main.Entry=sub\\a.wav\r\n");
    WriteFileBytes(std::filesystem::path(destination) / "a.wav", "recording");
    return 1;
  }
  static unsigned char UnPackFile(const char*, const char*, const char*) { return 0; }
};

TEST(PackageItemUnpacker, UnpacksOnlyExactPkgIntoTheUnpackFolder) {
  TempDir root;
  const common::PackageLibrary library{&RecordingLibrary::UnPack, &RecordingLibrary::UnPackFile};
  PackageItemUnpacker unpacker(root / "pack", library);
  WriteFileBytes(root / "x.PKG", "capitals");
  EXPECT_EQ(unpacker.Unpack(ToText(root / "x.PKG")), ToText(root / "x.PKG"));
  EXPECT_EQ(RecordingLibrary::calls, 0);

  WriteFileBytes(root / "a.pkg", "package");
  EXPECT_EQ(unpacker.Unpack(ToText(root / "a.pkg")), ToText(root / "pack" / "a.wav"));
  EXPECT_EQ(RecordingLibrary::calls, 1);
  EXPECT_FALSE(std::filesystem::exists(root / "pack" / "pkg.spn"));
}

}  // namespace
}  // namespace listentest
