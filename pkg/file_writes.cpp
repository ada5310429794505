// The system's file writes.
#include "pkg/file_writes.h"

#include <unistd.h>

#include <cstdio>

namespace pkg {

namespace {

// Each method passes its arguments straight to the system call and returns that call's result,
// leaving errno as the call set it.
class SystemWrites final : public FileWrites {
 public:
  ssize_t Write(int fd, std::span<const std::byte> bytes) override {
    return write(fd, bytes.data(), bytes.size());
  }
  ssize_t WriteAt(int fd, std::span<const std::byte> bytes, off_t offset) override {
    return pwrite(fd, bytes.data(), bytes.size(), offset);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str());
  }
  int Sync(int fd) override { return fsync(fd); }
};

}  // namespace

FileWrites& SystemFileWrites() {
  // A single instance is shared by every caller. It holds no state, so a reference to it serves
  // them all.
  static SystemWrites writes;  // stateless
  return writes;
}

}  // namespace pkg
