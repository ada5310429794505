// Whole-file reads and complete writes over POSIX descriptors.
#include "platform/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "platform/core/unique_fd.h"

namespace platform {

namespace {

ReadFileStatus ReadOpenFile(int fd, size_t maxBytes, std::string& out) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return ReadFileStatus::kCannotOpen;
  const auto statedSize = static_cast<uint64_t>(info.st_size);
  if (statedSize > maxBytes) return ReadFileStatus::kTooLarge;
  // Read to the end rather than trusting the stated size: a file may change under us. One more
  // byte than the cap allows shows a file that grew past it.
  constexpr size_t kGrowth = 16384;
  const size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  out.resize(static_cast<size_t>(statedSize) + 1);
  size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      if (out.size() > maxBytes) return ReadFileStatus::kTooLarge;
      out.resize(std::min(limit, std::max(out.size() * 2, kGrowth)));
    }
    const ssize_t got = read(fd, out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadFileStatus::kReadFailed;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done > maxBytes) return ReadFileStatus::kTooLarge;
  out.resize(done);
  return ReadFileStatus::kOk;
}

}  // namespace

ReadFileStatus ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& out) {
  out.clear();
  // O_NONBLOCK keeps a named pipe from stalling the open; fstat then refuses it.
  const UniqueFd fd(open(path.string().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) return errno == ENOENT ? ReadFileStatus::kMissing : ReadFileStatus::kCannotOpen;
  ReadFileStatus status = ReadFileStatus::kNoMemory;
  try {
    status = ReadOpenFile(fd.Get(), maxBytes, out);
  } catch (const std::bad_alloc&) {
    status = ReadFileStatus::kNoMemory;
  } catch (const std::length_error&) {
    status = ReadFileStatus::kNoMemory;
  }
  if (status != ReadFileStatus::kOk) std::string().swap(out);
  return status;
}

bool WriteAll(int fd, std::span<const std::byte> bytes, const WriteCall& write) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  return true;
}

bool WriteAll(int fd, std::span<const std::byte> bytes) {
  return WriteAll(fd, bytes, [](int to, std::span<const std::byte> part) {
    return ::write(to, part.data(), part.size());
  });
}

bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, AsBytes(bytes)); }

}  // namespace platform
