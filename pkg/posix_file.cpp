// Complete writes and file replacement through the library's write seam.
#include "pkg/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pkg {

bool WriteAll(int fd, std::span<const std::byte> bytes, FileWrites& writes) {
  // Adapts the seam's Write to platform::WriteAll, which does the retrying.
  return platform::WriteAll(fd, bytes, [&writes](int to, std::span<const std::byte> part) {
    return writes.Write(to, part);
  });
}

UniqueFd CreateFileBeside(const std::string& path, std::string& tempPath) {
  // At most 100 names are tried, each built from path, ".part-", the process id and the attempt
  // number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + ".part-" + std::to_string(getpid()) + '-' + std::to_string(attempt);
    UniqueFd file(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.IsOpen()) {
      tempPath = std::move(name);
      return file;
    }
    // Only a name that is already taken moves on to the next attempt; any other error, such as a
    // missing folder, gives up.
    if (errno != EEXIST) break;
  }
  return UniqueFd();
}

bool ReplaceFile(const std::string& path, std::span<const std::byte> bytes, FileWrites& writes) {
  std::string tempPath;
  UniqueFd file = CreateFileBeside(path, tempPath);
  if (!file.IsOpen()) return false;
  const bool written = WriteAll(file.Get(), bytes, writes);
  // The descriptor is closed before the rename; on any failure the new file is unlinked.
  file.Reset();
  if (written && writes.Rename(tempPath, path) == 0) return true;
  unlink(tempPath.c_str());
  return false;
}

}  // namespace pkg
