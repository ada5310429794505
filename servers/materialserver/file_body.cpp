// Reading or mapping a served file once, and streaming it into the reply.
#include "servers/materialserver/file_body.h"

#include <httplib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace materialserver {
namespace {

// Files up to this size are read; larger ones mapped. Pieces of at least this size go from the
// mapping straight to the socket; shorter ones (ranges, the tail) are read, so the process itself
// never touches mapped pages a file shrunk meanwhile could take away.
constexpr size_t kMapFrom = 64 * 1024;

bool ReadAt(int fd, char* into, size_t length, size_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::shared_ptr<const FileBody> FileBody::Open(platform::UniqueFd fd) {
  struct stat info {};
  if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  std::shared_ptr<FileBody> body(new FileBody);
  body->m_size = static_cast<size_t>(info.st_size);
  if (body->m_size < kMapFrom) {
    body->m_bytes.resize(body->m_size);
    if (!ReadAt(fd.Get(), body->m_bytes.data(), body->m_size, 0)) return nullptr;
    return body;
  }
  void* map = ::mmap(nullptr, body->m_size, PROT_READ, MAP_SHARED, fd.Get(), 0);
  if (map == MAP_FAILED) return nullptr;
  body->m_map = static_cast<const char*>(map);
  body->m_fd = std::move(fd);
  return body;
}

FileBody::~FileBody() {
  if (m_map != nullptr) ::munmap(const_cast<char*>(m_map), m_size);
}

std::string FileBody::Start(size_t limit) const {
  std::string out;
  Copy(0, std::min(limit, m_size), out);
  return out;
}

bool FileBody::Copy(size_t offset, size_t length, std::string& out) const {
  if (m_map == nullptr) {
    out.assign(m_bytes, offset, length);
    return true;
  }
  out.resize(length);
  return ReadAt(m_fd.Get(), out.data(), length, offset);
}

void FileBody::Reply(std::shared_ptr<const FileBody> body, const std::string& type,
                     httplib::Response& response, std::shared_ptr<const void> hold) {
  const size_t size = body->Size();
  response.set_content_provider(size, type.c_str(),
                                [body = std::move(body), hold = std::move(hold)](
                                    size_t offset, size_t length, httplib::DataSink& sink) {
                                  length = std::min(length,
                                                    body->Size() - std::min(offset, body->Size()));
                                  if (length == 0) return false;
                                  if (body->m_map != nullptr && length >= kMapFrom)
                                    return sink.write(body->m_map + offset, length);
                                  if (body->m_map == nullptr)
                                    return sink.write(body->m_bytes.data() + offset, length);
                                  std::string piece;
                                  if (!body->Copy(offset, length, piece))
                                    return false;  // the file shrank
                                  return sink.write(piece.data(), piece.size());
                                });
}

}  // namespace materialserver
