// Reading a served file once, or sending it window by window from the page cache.
#include "servers/materialserver/package_web/file_body.h"

#include <httplib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace materialserver {
namespace {

// Files below this size are read whole. Pieces of a larger one of at least this size go from a
// mapping straight to the socket; shorter ones (ranges, the tail) are read, so the process itself
// never touches mapped pages a file shrunk meanwhile could take away.
constexpr size_t kMapFrom = 64 * 1024;
// Mapped at once per reply: bounds the memory many large replies at a time hold.
constexpr size_t kMapWindow = 256 * 1024;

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
  if (body->m_size >= kMapFrom) {
    body->m_fd = std::move(fd);
    return body;
  }
  body->m_bytes.resize(body->m_size);
  if (!ReadAt(fd.Get(), body->m_bytes.data(), body->m_size, 0)) return nullptr;
  return body;
}

FileBody::~FileBody() = default;

std::string FileBody::Start(size_t limit) const {
  std::string out;
  Read(0, std::min(limit, m_size), out);
  return out;
}

bool FileBody::Read(size_t offset, size_t length, std::string& out) const {
  if (!m_fd.IsOpen()) {
    out.assign(m_bytes, offset, length);
    return true;
  }
  out.resize(length);
  return ReadAt(m_fd.Get(), out.data(), length, offset);
}

bool FileBody::SendPiece(size_t offset, size_t length, httplib::DataSink& sink) const {
  length = std::min(length, m_size - std::min(offset, m_size));
  if (length == 0) return false;
  if (!m_fd.IsOpen()) return sink.write(m_bytes.data() + offset, length);
  length = std::min(length, kMapWindow);
  if (length >= kMapFrom) {
    static const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t lead = offset % kPage;
    void* map = ::mmap(nullptr, lead + length, PROT_READ, MAP_SHARED, m_fd.Get(),
                       static_cast<off_t>(offset - lead));
    if (map != MAP_FAILED) {
      // A file shrunk meanwhile fails the send (the kernel meets the hole), not the process.
      const bool sent = sink.write(static_cast<const char*>(map) + lead, length);
      ::munmap(map, lead + length);
      return sent;
    }
  }
  std::string piece;
  return Read(offset, length, piece) && sink.write(piece.data(), piece.size());
}

void FileBody::Reply(std::shared_ptr<const FileBody> body, const std::string& type,
                     httplib::Response& response, std::shared_ptr<const void> hold) {
  const size_t size = body->Size();
  response.set_content_provider(size, type.c_str(),
                                [body = std::move(body), hold = std::move(hold)](
                                    size_t offset, size_t length, httplib::DataSink& sink) {
                                  return body->SendPiece(offset, length, sink);
                                });
}

}  // namespace materialserver
