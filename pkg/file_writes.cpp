// The system's file writes.
#include "pkg/file_writes.h"

#include <unistd.h>

#include <cstdio>

namespace pkg {

namespace {

class SystemWrites final : public FileWrites {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override { return write(fd, data, size); }
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override {
    return pwrite(fd, data, size, offset);
  }
  int Rename(const char* from, const char* to) override { return rename(from, to); }
  int Sync(int fd) override { return fsync(fd); }
};

}  // namespace

FileWrites& SystemFileWrites() {
  static SystemWrites writes;  // stateless
  return writes;
}

}  // namespace pkg
