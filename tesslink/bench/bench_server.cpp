// The benchmark server keeps its own work small so the client's cost dominates the figures.
#include "tesslink/bench/bench_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>

namespace tesslink::bench {

// Writes the value as four bytes, lowest first, through its unsigned bits so a negative value
// keeps its two's-complement pattern; 300 gives 0x2C, 0x01, 0x00, 0x00.
std::string Le32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
          static_cast<char>(bits >> 24)};
}

std::string ReplyBytes(const std::string& body) {
  // The header is three words, and the middle one counts the whole reply including those 12 bytes:
  // a 4-byte body gives a length of 16.
  return Le32(0) + Le32(static_cast<int32_t>(12 + body.size())) + Le32(0) + body;
}

BenchServer::BenchServer(std::map<int32_t, std::string> repliesByCode)
    : m_replies(std::move(repliesByCode)) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> part(1, 254);
  // The port is fixed, so each server tries up to 20 random loopback addresses until one binds and
  // listens; a socket that fails is closed before the next try.
  for (int attempt = 0; attempt < 20 && m_listenFd < 0; ++attempt) {
    const std::string address = "127." + std::to_string(part(random)) + "." +
                                std::to_string(part(random)) + "." + std::to_string(part(random));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(6718);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && listen(fd, 128) == 0) {
      m_listenFd = fd;
      m_address = address;
    } else {
      close(fd);
    }
  }
  if (m_listenFd < 0) throw std::runtime_error("no loopback address free for the bench server");
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  // The thread starts last, once the listening socket and the stop eventfd exist, because Serve
  // polls both from its first pass.
  m_thread = std::thread([this] { Serve(); });
}

BenchServer::~BenchServer() {
  const uint64_t one = 1;
  // Writing to the eventfd wakes Serve's poll and makes it return; the descriptors are closed only
  // after join, so the thread never polls a closed one.
  [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
  m_thread.join();
  close(m_listenFd);
  close(m_stopFd);
}

void BenchServer::Serve() {
  const std::string defaultReply = ReplyBytes(Le32(3));
  std::string request;
  for (;;) {
    pollfd entries[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0 && errno == EINTR) continue;
    // The stop request is checked before accepting, so it wins even when a connection is waiting
    // too.
    if (entries[1].revents != 0) return;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    request.clear();
    char chunk[4096];
    // Reads the 12-byte header first, then until the total length in its bytes 4 to 6 has arrived;
    // end of stream or an error stops early, and a request shorter than a header gets no reply.
    size_t wanted = 12;
    while (request.size() < wanted) {
      const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
      if (count <= 0) break;
      request.append(chunk, static_cast<size_t>(count));
      if (request.size() >= 12) {
        wanted = static_cast<uint8_t>(request[4]) | static_cast<uint8_t>(request[5]) << 8 |
                 static_cast<uint8_t>(request[6]) << 16;
      }
    }
    if (request.size() >= 12) {
      // The code is the low 16 bits of the first word; a code with no entry in m_replies gets
      // defaultReply.
      const int32_t code = static_cast<uint8_t>(request[0]) | static_cast<uint8_t>(request[1]) << 8;
      const auto found = m_replies.find(code);
      const std::string& reply = found != m_replies.end() ? found->second : defaultReply;
      for (size_t sent = 0; sent < reply.size();) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error that ends this loop instead of
        // a SIGPIPE.
        const ssize_t count = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<size_t>(count);
      }
    }
    close(fd);
  }
}

}  // namespace tesslink::bench
