// The scripted server: one thread, one connection at a time; clients queue in the backlog.
#include "tesslink/tests/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace tesslink::test {
namespace {

// Upper bound on an announced request length; a larger or non-positive announcement leaves the
// server reading only the 12-byte header.
constexpr size_t kMaxRequestSize = 1 << 20;

// One process-wide generator, seeded once on first use from QELDA_TEST_SEED (decimal) or else from
// std::random_device; the seed is printed so that a run's addresses can be repeated.
std::mt19937& Random() {
  static std::mt19937 generator = [] {
    const char* fixed = std::getenv("QELDA_TEST_SEED");
    const unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                           : std::random_device{}();
    std::fprintf(stderr, "loopback address seed: %u (QELDA_TEST_SEED)\n", seed);
    return std::mt19937(seed);
  }();
  return generator;
}

// Waits for fd or the stop event; true when fd is ready.
bool WaitReadable(int fd, int stopFd) {
  // Polls both descriptors with no timeout, so only data, a hangup, an error or the stop event
  // ends the wait.
  pollfd entries[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    const int ready = poll(entries, 2, -1);
    // A signal that interrupts poll restarts the wait instead of being read as a stop.
    if (ready < 0 && errno == EINTR) continue;
    // The stop event takes precedence even when fd is ready too, and a poll error is treated as a
    // stop.
    if (ready < 0 || entries[1].revents != 0) return false;
    // revents also reports hangup or error, so a closed peer counts as ready and the following
    // recv returns 0 or fails.
    return entries[0].revents != 0;
  }
}

}  // namespace

// Serialises access to the shared generator; results fall in 127.1-254.0-255.1-254, e.g.
// 127.3.0.200.
std::string RandomLoopbackAddress() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::uniform_int_distribution<int> second(1, 254), third(0, 255), fourth(1, 254);
  auto& random = Random();
  return "127." + std::to_string(second(random)) + "." + std::to_string(third(random)) + "." +
         std::to_string(fourth(random));
}

// Pads with zeros or truncates to exactly size bytes.
std::string Field(std::string text, size_t size) {
  text.resize(size, '\0');
  return text;
}

// Little-endian byte order, e.g. 5 becomes 05 00 00 00 and -1 becomes four 0xff bytes.
std::string Le32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  return bytes;
}

// Reads four little-endian bytes; string_view::at throws std::out_of_range when fewer than four
// remain after offset.
int32_t ReadLe32(std::string_view bytes, size_t offset) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
  }
  return static_cast<int32_t>(bits);
}

std::string ReplyHeaderBytes(int32_t length) { return Le32(0) + Le32(length) + Le32(0); }

// The header's length word counts itself, so an empty body yields a 12-byte reply announcing 12,
// and a 5-byte body one announcing 17.
std::string ReplyBytes(std::string_view body) {
  return ReplyHeaderBytes(static_cast<int32_t>(12 + body.size())) + std::string(body);
}

// Tries up to 20 random loopback addresses on the given port, opening a new socket for each try;
// throws if a socket cannot be created or no address binds and listens.
ScriptedServer::ScriptedServer(uint16_t port) {
  for (int attempt = 0; attempt < 20 && m_listenFd < 0; ++attempt) {
    const std::string address = RandomLoopbackAddress();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
        listen(fd, 64) == 0) {
      m_listenFd = fd;
      m_address = address;
    } else {
      close(fd);
    }
  }
  if (m_listenFd < 0) throw std::runtime_error("no free loopback address for the server");
  // The eventfd stops the serving thread; the standing reply is set before the thread starts, so
  // the first connection already has a body of Le32(0).
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  SetReplyBody(Le32(0));
  m_thread = std::thread([this] { Serve(); });
}

// Writing to the eventfd makes every WaitReadable call in the thread return false, ending Serve;
// the descriptors are closed only after join, so the thread never polls a closed one.
ScriptedServer::~ScriptedServer() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
  m_thread.join();
  close(m_listenFd);
  close(m_stopFd);
}

// Clears queued replies, so from then on every connection gets this reply.
void ScriptedServer::SetReply(ScriptedReply reply) {
  const std::lock_guard lock(m_mutex);
  m_queue.clear();
  m_reply = std::move(reply);
}

// The last body becomes the standing reply and the rest are used in order, one per non-empty
// request; with bodies A, B, C the first two requests get A and B, and every later one gets C.
void ScriptedServer::QueueReplyBodies(const std::vector<std::string>& bodies) {
  const std::lock_guard lock(m_mutex);
  m_queue.clear();
  for (const std::string& body : bodies) m_queue.push_back({{ReplyBytes(body)}, false});
  if (!m_queue.empty()) {
    m_reply = m_queue.back();
    m_queue.pop_back();
  }
}

void ScriptedServer::SetReplyBody(std::string_view body) { SetReply({{ReplyBytes(body)}, false}); }

std::vector<std::string> ScriptedServer::Requests() const {
  const std::lock_guard lock(m_mutex);
  return m_requests;
}

std::string ScriptedServer::LastRequest() const {
  const std::lock_guard lock(m_mutex);
  return m_requests.empty() ? std::string() : m_requests.back();
}

size_t ScriptedServer::ConnectionCount() const {
  const std::lock_guard lock(m_mutex);
  return m_requests.size();
}

// m_handled is notified after each connection is recorded, so this returns once count connections,
// empty ones included, have been logged.
void ScriptedServer::WaitForConnections(size_t count) const {
  std::unique_lock lock(m_mutex);
  m_handled.wait(lock, [&] { return m_requests.size() >= count; });
}

// Handles one connection fully before accepting the next; other clients wait in the listen backlog
// of 64.
void ScriptedServer::Serve() {
  while (WaitReadable(m_listenFd, m_stopFd)) {
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    HandleConnection(fd);
    close(fd);
  }
}

void ScriptedServer::HandleConnection(int fd) {
  // The request: its header, then as many bytes as the header announces. A client that only
  // connects and closes (the reachability test) leaves an empty request.
  std::string request;
  // Starts by reading the header; once 12 bytes arrive, an announced length above 12 and within
  // kMaxRequestSize becomes the new target, e.g. 32 means 20 more body bytes are read.
  size_t wanted = 12;
  char chunk[65536];
  while (request.size() < wanted && WaitReadable(fd, m_stopFd)) {
    // Never asks for more than the remaining announced bytes, so no byte past the request is
    // consumed.
    const ssize_t count = recv(fd, chunk, std::min(sizeof chunk, wanted - request.size()), 0);
    // A closed or failed connection ends reading; what arrived so far is still recorded.
    if (count <= 0) break;
    request.append(chunk, static_cast<size_t>(count));
    if (request.size() >= 12 && wanted == 12) {
      const int32_t length = ReadLe32(request, 4);
      if (length > 12 && static_cast<size_t>(length) <= kMaxRequestSize) wanted = length;
    }
  }
  ScriptedReply reply;
  {
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    // An empty request, such as a bare connect, is recorded but never consumes a queued reply.
    if (!request.empty() && !m_queue.empty()) {
      reply = m_queue.front();
      m_queue.erase(m_queue.begin());
    } else {
      reply = m_reply;
    }
  }
  m_handled.notify_all();
  // Connections that sent nothing get no reply and are closed by Serve.
  if (request.empty()) return;
  const int on = 1;
  // Disables Nagle batching, so each scripted segment is sent out without waiting to be combined
  // with the next.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  for (const std::string& segment : reply.segments) {
    // MSG_NOSIGNAL turns a write to a closed client into an error return instead of SIGPIPE;
    // sending then stops.
    if (send(fd, segment.data(), segment.size(), MSG_NOSIGNAL) < 0) return;
  }
  // A silent reply keeps the connection open and discards input until the client closes or the
  // server stops, and meanwhile no other client is accepted.
  if (reply.staySilent) {
    while (WaitReadable(fd, m_stopFd) && recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
  }
}

}  // namespace tesslink::test
