// File descriptor helpers: whole-file reads and complete writes.
#include "pkg/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace pkg {

void UniqueFd::Reset() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

ReadResult ReadWholeFile(const std::filesystem::path& path, size_t maxSize, FileBytes& out) {
  // O_NONBLOCK keeps a named pipe from stalling the open; it is no regular file anyway.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return ReadResult::kCannotOpen;
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size > maxSize) return ReadResult::kTooLarge;
  std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[size + 1]);
  if (!bytes) return ReadResult::kNoMemory;
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd.Get(), bytes.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return ReadResult::kReadFailed;  // shrank or failed under us
    done += static_cast<size_t>(got);
  }
  bytes[size] = std::byte{0};
  out.bytes = std::move(bytes);
  out.size = size;
  return ReadResult::kOk;
}

bool WriteAll(int fd, std::span<const std::byte> bytes, FileWrites& writes) {
  while (!bytes.empty()) {
    const ssize_t put = writes.Write(fd, bytes);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  return true;
}

std::span<const std::byte> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

UniqueFd CreateFileBeside(const std::string& path, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + ".part-" + std::to_string(getpid()) + '-' + std::to_string(attempt);
    UniqueFd file(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.IsOpen()) {
      tempPath = std::move(name);
      return file;
    }
    if (errno != EEXIST) break;
  }
  return UniqueFd();
}

bool ReplaceFile(const std::string& path, std::span<const std::byte> bytes, FileWrites& writes) {
  std::string tempPath;
  UniqueFd file = CreateFileBeside(path, tempPath);
  if (!file.IsOpen()) return false;
  const bool written = WriteAll(file.Get(), bytes, writes);
  file.Reset();
  if (written && writes.Rename(tempPath, path) == 0) return true;
  unlink(tempPath.c_str());
  return false;
}

}  // namespace pkg
