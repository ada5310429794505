// The writes the library makes when it builds packages and description files, behind one
// interface so that tests can make any of them fail and check what is left on disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace pkg {

class FileWrites {
 public:
  virtual ~FileWrites() = default;
  // As write(2), pwrite(2), rename(2) and fsync(2): -1 with errno set on failure.
  virtual ssize_t Write(int fd, std::span<const std::byte> bytes) = 0;
  virtual ssize_t WriteAt(int fd, std::span<const std::byte> bytes, off_t offset) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Sync(int fd) = 0;
};

// The system's own calls.
FileWrites& SystemFileWrites();

}  // namespace pkg
