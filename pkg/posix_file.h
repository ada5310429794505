// Small owners and helpers for POSIX file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pkg/file_writes.h"

namespace pkg {

// Owns one file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void Reset();

 private:
  int m_fd = -1;
};

// A whole file read into memory, with one spare zero byte after its end.
struct FileBytes {
  std::unique_ptr<std::byte[]> bytes;
  size_t size = 0;
  std::span<const std::byte> View() const { return {bytes.get(), size}; }
};

enum class ReadResult { kOk, kCannotOpen, kTooLarge, kNoMemory, kReadFailed };

// Reads the regular file at path whole. Files longer than maxSize give kTooLarge.
ReadResult ReadWholeFile(const std::filesystem::path& path, size_t maxSize, FileBytes& out);

// Writes all of bytes at the descriptor's position, retrying short writes.
bool WriteAll(int fd, std::span<const std::byte> bytes, FileWrites& writes = SystemFileWrites());

std::span<const std::byte> AsBytes(std::string_view text);

// Creates a new, empty file beside path (same folder, a name of its own) for writing; sets
// tempPath. The file is made with O_EXCL, so nothing that stands in the folder is ever opened.
UniqueFd CreateFileBeside(const std::string& path, std::string& tempPath);

// Replaces the file at path with bytes: they go to a new file beside it, which is then renamed
// over path. A link standing at path is replaced rather than written through, and a failure
// leaves the old file as it was and no new file behind.
bool ReplaceFile(const std::string& path, std::span<const std::byte> bytes,
                 FileWrites& writes = SystemFileWrites());

}  // namespace pkg
