// A bare TCP client for HTTP tests that must send what no HTTP library would: endless lines,
// bodies past their limits, requests cut short, connections that never speak.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/unique_fd.h"

namespace materialserver_test {

class RawConnection {
 public:
  // Connects to `to`:`port`, from the address `from` when one is given. Check IsOpen().
  RawConnection(const std::string& to, int port, const std::string& from = "") {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (!from.empty()) {
      inet_pton(AF_INET, from.c_str(), &address.sin_addr);
      if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    }
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, to.c_str(), &address.sin_addr);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      m_fd = std::move(fd);
  }

  bool IsOpen() const { return m_fd.IsOpen(); }
  void Close() { m_fd.Reset(); }
  int Fd() const { return m_fd.Get(); }
  // True once a read saw the end of the stream or a reset.
  bool Closed() const { return m_closed; }

  // Sends all of `bytes`; false once the server takes no more (it closed or reset).
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(m_fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Whether something can be read within `waitMs` (an end of stream counts).
  bool WaitReadable(int waitMs) {
    pollfd ready{m_fd.Get(), POLLIN, 0};
    return ::poll(&ready, 1, waitMs) == 1;
  }

  // Reads until the server closes the connection or `waitMs` passes; at most 1 MiB is kept.
  std::string ReadToClose(int waitMs = 30000) {
    std::string got = std::exchange(m_pending, {});
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!m_closed && std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (!WaitReadable(static_cast<int>(left.count()) + 1)) continue;
      ReadSome(got);
    }
    return got;
  }

  // Reads one reply (a head and the body its Content-Length announces) within `waitMs`.
  std::string ReadReply(int waitMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      const size_t head = m_pending.find("\r\n\r\n");
      if (head != std::string::npos) {
        size_t length = 0;
        const size_t field = m_pending.find("Content-Length: ");
        if (field != std::string::npos && field < head)
          length = std::stoul(m_pending.substr(field + 16));
        if (m_pending.size() >= head + 4 + length) {
          std::string reply = m_pending.substr(0, head + 4 + length);
          m_pending.erase(0, reply.size());
          return reply;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (m_closed || left.count() <= 0) return std::exchange(m_pending, {});
      if (WaitReadable(static_cast<int>(left.count()) + 1)) ReadSome(m_pending);
    }
  }

 private:
  void ReadSome(std::string& into) {
    char buffer[65536];
    const ssize_t got = ::recv(m_fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      m_closed = true;
    } else if (got > 0 && into.size() < (1u << 20)) {
      into.append(buffer, static_cast<size_t>(got));
    }
  }

  platform::UniqueFd m_fd;
  bool m_closed = false;
  std::string m_pending;  // read past the last reply
};

}  // namespace materialserver_test
