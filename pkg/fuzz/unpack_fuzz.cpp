// Feeds arbitrary bytes to both unpackers as a package file and checks that nothing is written
// outside the destination.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pkg/pkg.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxInputSize = 256 << 10;

void RemoveWorkFolder();

// One private folder per process: the package file and the destination below it.
const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "pkg-unpack-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  // Registered after the path itself, so it runs while the path still exists.
  static const bool cleanupRegistered = std::atexit(RemoveWorkFolder) == 0;
  static_cast<void>(cleanupRegistered);
  return folder;
}

void RemoveWorkFolder() {
  std::error_code ignored;
  fs::remove_all(WorkFolder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  const fs::path package = WorkFolder() / "input.pkg";
  const fs::path dest = WorkFolder() / "out";
  if (FILE* file = std::fopen(package.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    std::abort();
  }
  PKG_UnPack(package.c_str(), dest.c_str(), size > 0 ? data[0] & 1 : 1);
  PKG_UnPackFile(package.c_str(), size > 1 && data[1] < 0x20 ? "" : "p", dest.c_str());
  // Nothing may appear beside the destination.
  for (const auto& entry : fs::directory_iterator(WorkFolder()))
    if (entry.path() != package && entry.path() != dest) std::abort();
  std::error_code ignored;
  fs::remove_all(dest, ignored);
  return 0;
}
