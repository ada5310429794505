// The TCP exchange over POSIX sockets. The socket is non-blocking and every wait goes through
// poll() with one deadline for the whole call, so a silent or slow server can never hold a
// caller beyond the request's time-out.
#include "tesslink/exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/unique_fd.h"
#include "tesslink/wire_format.h"

namespace tesslink {
namespace {

using Clock = std::chrono::steady_clock;

using Socket = platform::UniqueFd;

Socket OpenSocket() {
  return Socket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

enum class Wait { kReady, kTimedOut, kFailed };

// Waits until fd is ready for events or the deadline passes.
Wait WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    if (ready > 0) return Wait::kReady;  // errors and hang-ups show in the next call on fd
    if (ready == 0) return Wait::kTimedOut;
    if (errno != EINTR) return Wait::kFailed;
  }
}

bool ToSocketAddress(const char* serverAddress, sockaddr_in& address) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(ServerPort());
  return serverAddress != nullptr && inet_pton(AF_INET, serverAddress, &address.sin_addr) == 1;
}

enum class Connecting { kDone, kPending, kFailed };

Connecting StartConnect(const Socket& socket, const char* serverAddress) {
  sockaddr_in address;
  if (!ToSocketAddress(serverAddress, address)) return Connecting::kFailed;
  if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Connecting::kDone;
  }
  return errno == EINPROGRESS || errno == EINTR ? Connecting::kPending : Connecting::kFailed;
}

// Waits for a connection under way and tells whether it was made.
bool FinishConnect(const Socket& socket, Clock::time_point deadline) {
  if (WaitFor(socket.Get(), POLLOUT, deadline) != Wait::kReady) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool Connect(const Socket& socket, const char* serverAddress, Clock::time_point deadline) {
  switch (StartConnect(socket, serverAddress)) {
    case Connecting::kDone:
      return true;
    case Connecting::kPending:
      return FinishConnect(socket, deadline);
    case Connecting::kFailed:
      return false;
  }
  return false;
}

bool IsConnected(const Socket& socket) {
  sockaddr_in peer;
  socklen_t size = sizeof peer;
  return getpeername(socket.Get(), reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

bool SendAll(const Socket& socket, std::span<const std::byte> bytes, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count =
        send(socket.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitFor(socket.Get(), POLLOUT, deadline) != Wait::kReady) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Receives up to size bytes. Returns the count, 0 when the peer closed, -1 on failure or when
// the deadline passed first.
ssize_t ReceiveSome(int fd, std::byte* into, size_t size, Clock::time_point deadline) {
  for (;;) {
    const ssize_t count = recv(fd, into, size, 0);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (WaitFor(fd, POLLIN, deadline) != Wait::kReady) return -1;
  }
}

// The first read also takes in small replies whole, so most exchanges need one receive.
constexpr size_t kFirstReadSize = 4096;

Reply ReceiveReplyBefore(int fd, size_t capacity, Clock::time_point deadline) {
  std::array<std::byte, kFirstReadSize> first;
  size_t received = 0;
  while (received < kHeaderSize) {
    const ssize_t count =
        ReceiveSome(fd, first.data() + received, first.size() - received, deadline);
    if (count <= 0) return Reply::Failure(kNoUsableReply);
    received += static_cast<size_t>(count);
  }
  const int32_t length = ReadI32Le(first.data() + kReplyLengthOffset);
  if (length < static_cast<int32_t>(kHeaderSize) ||
      static_cast<size_t>(length) - kHeaderSize > capacity) {
    return Reply::Failure(kNoUsableReply);
  }
  const size_t bodySize = static_cast<size_t>(length) - kHeaderSize;
  auto body = std::make_unique_for_overwrite<std::byte[]>(bodySize);
  // Bytes beyond the announced length are not part of this reply.
  size_t filled = std::min(received - kHeaderSize, bodySize);
  std::memcpy(body.get(), first.data() + kHeaderSize, filled);
  while (filled < bodySize) {
    const ssize_t count = ReceiveSome(fd, body.get() + filled, bodySize - filled, deadline);
    if (count <= 0) return Reply::Failure(kNoUsableReply);
    filled += static_cast<size_t>(count);
  }
  return Reply::Received(std::move(body), bodySize);
}

}  // namespace

uint16_t ServerPort() {
  const char* text = std::getenv(kServerPortVariable);
  if (text == nullptr || *text == '\0') return kDefaultServerPort;
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || port < 1 || port > 65535) return kDefaultServerPort;
  return static_cast<uint16_t>(port);
}

Reply Exchange(const char* serverAddress, std::span<const std::byte> request, size_t capacity,
               std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const Socket socket = OpenSocket();
  if (!socket.IsOpen()) return Reply::Failure(kSocketFailed);
  size_t sent = 0;
  switch (StartConnect(socket, serverAddress)) {
    case Connecting::kDone:
      break;
    case Connecting::kPending: {
      // The handshake is usually over by the time connect() returns (always on loopback): try
      // the request at once, and wait for the connection only when it is still under way.
      const ssize_t count = send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL);
      if (count >= 0) {
        sent = static_cast<size_t>(count);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if (!FinishConnect(socket, deadline)) return Reply::Failure(kConnectFailed);
      } else {
        // A connection that was never made reports its own error here (refused, unreachable).
        return Reply::Failure(IsConnected(socket) ? kSendFailed : kConnectFailed);
      }
      break;
    }
    case Connecting::kFailed:
      return Reply::Failure(kConnectFailed);
  }
  if (!SendAll(socket, request.subspan(sent), deadline)) return Reply::Failure(kSendFailed);
  switch (WaitFor(socket.Get(), POLLIN, deadline)) {
    case Wait::kReady:
      break;
    case Wait::kTimedOut:
      return Reply::Failure(kNoUsableReply);
    case Wait::kFailed:
      return Reply::Failure(kWaitFailed);
  }
  return ReceiveReplyBefore(socket.Get(), capacity, deadline);
}

Reply ReceiveReply(int socketFd, size_t capacity, std::chrono::milliseconds timeout) {
  return ReceiveReplyBefore(socketFd, capacity, Clock::now() + timeout);
}

bool CanConnect(const char* serverAddress, std::chrono::milliseconds timeout) {
  const Socket socket = OpenSocket();
  return socket.IsOpen() && Connect(socket, serverAddress, Clock::now() + timeout);
}

}  // namespace tesslink
