// Reading a package file by offset with pread: no file position is shared, and nothing is read
// that is not asked for.
#include "pkg/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pkg {

PackageFile::Open PackageFile::OpenFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a named pipe from stalling the open; fstat then refuses it.
  platform::UniqueFd fd(open(path.string().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) return Open::kCannotOpen;
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return Open::kCannotOpen;
  if (info.st_size > kMaxPackageSize) return Open::kTooLarge;
  m_fd = std::move(fd);
  m_size = info.st_size;
  m_blockOffset = -1;
#ifdef POSIX_FADV_SEQUENTIAL  // not on Windows
  posix_fadvise(m_fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return Open::kOk;
}

bool PackageFile::ReadDirect(int64_t offset, std::span<std::byte> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = pread(m_fd.Get(), out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file ended early: it shrank
    done += static_cast<size_t>(got);
  }
  return true;
}

bool PackageFile::Read(int64_t offset, std::span<std::byte> out) const {
  if (out.size() > kBlockSize) return ReadDirect(offset, out);
  const bool cached = m_blockOffset >= 0 && offset >= m_blockOffset &&
                      offset + static_cast<int64_t>(out.size()) <=
                          m_blockOffset + static_cast<int64_t>(m_blockLength);
  if (!cached) {
    const auto length = static_cast<size_t>(std::min<int64_t>(kBlockSize, m_size - offset));
    m_blockOffset = -1;
    if (length < out.size() || !ReadDirect(offset, std::span(m_block).first(length))) return false;
    m_blockOffset = offset;
    m_blockLength = length;
  }
  std::memcpy(out.data(), m_block.data() + (offset - m_blockOffset), out.size());
  return true;
}

}  // namespace pkg
