// A regular file as a reply body. A small file is read once into memory; a larger one is mapped
// and its pages go to the socket from the page cache, so nothing is zero-filled or copied twice
// and a reply costs no memory of its own beyond the mapping.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/unique_fd.h"

namespace httplib {
struct Response;
}  // namespace httplib

namespace materialserver {

class FileBody {
 public:
  // The file open in `fd` as it is now; nullptr when it cannot be read.
  static std::shared_ptr<const FileBody> Open(platform::UniqueFd fd);
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  size_t Size() const { return m_size; }
  // Up to `limit` bytes from the start, read now (for a charset guess, say).
  std::string Start(size_t limit) const;

  // Answers with the file as `type`; `hold` is kept until the reply is sent.
  static void Reply(std::shared_ptr<const FileBody> body, const std::string& type,
                    httplib::Response& response, std::shared_ptr<const void> hold = nullptr);

 private:
  FileBody() = default;
  // Writes `length` bytes from `offset`; false when the file no longer has them.
  bool Copy(size_t offset, size_t length, std::string& out) const;

  platform::UniqueFd m_fd;
  size_t m_size = 0;
  std::string m_bytes;          // a small file's bytes
  const char* m_map = nullptr;  // a larger file's mapping
};

}  // namespace materialserver
