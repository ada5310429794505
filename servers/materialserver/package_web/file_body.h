// A regular file as a reply body. A small file is read once into memory; a larger one goes to the
// socket from the page cache through a mapping of a window at a time, so nothing is zero-filled
// or copied twice and a reply holds at most one window mapped.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/unique_fd.h"

namespace httplib {
struct DataSink;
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
  // `length` bytes from `offset`; false when the file no longer has them.
  bool Read(size_t offset, size_t length, std::string& out) const;
  // Sends the next piece from `offset`, no more than `length` bytes, to `sink`.
  bool SendPiece(size_t offset, size_t length, httplib::DataSink& sink) const;

  platform::UniqueFd m_fd;  // a larger file, read as it is sent
  size_t m_size = 0;
  std::string m_bytes;  // a small file's bytes
};

}  // namespace materialserver
