// Raw TCP exchanges for the server tests.
#include "servers/dbserver/tests/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>

namespace dbserver::testing {

// The engine is seeded with `seed` alone, so one seed always gives the same address. Each octet is
// drawn from 1 to 254, so no octet is 0 or 255.
std::string RandomLoopbackAddress(uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> octet(1, 254);
  return "127." + std::to_string(octet(engine)) + "." + std::to_string(octet(engine)) + "." +
         std::to_string(octet(engine));
}

int Connect(const std::string& address, uint16_t port, const std::string& source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // `local` is zeroed, so its port stays 0 and only the address is fixed by the bind.
  if (!source.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    // The descriptor is closed before throwing, so a failed bind or connect does not leave it
    // open.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      throw std::runtime_error("cannot bind to " + source);
    }
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &server.sin_addr);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot connect to " + address);
  }
  return fd;
}

// The peek neither consumes nor waits. Only "no data yet" counts as open: a closed peer gives 0, a
// reset gives another error, and waiting bytes give 1.
bool IsOpen(int fd) {
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
         (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::string Exchange(const std::string& address, uint16_t port, const std::string& request,
                     size_t chunk, const std::string& source) {
  const int fd = Connect(address, port, source);
  // A chunk of 0 sends the whole request in one piece; an empty request sends nothing before the
  // shutdown.
  const size_t step = chunk == 0 ? request.size() : chunk;
  for (size_t sent = 0; sent < request.size(); sent += step) {
    const size_t n = std::min(step, request.size() - sent);
    // A short or failed send stops sending, but the reply is still read, so the test sees how the
    // server answers a request cut short.
    if (::send(fd, request.data() + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
  }
  ::shutdown(fd, SHUT_WR);  // a request cut short is seen as such at once
  std::string reply;
  char buffer[65536];
  // Reading ends when the server closes or resets, so "" means the connection ended without a
  // reply.
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    reply.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return reply;
}

}  // namespace dbserver::testing
