// BSD socket calls over Winsock.
#define QELDA_SOCKETS_IMPLEMENTATION
#include "platform/win32/sockets.h"

#include <algorithm>
#include <vector>

#include <mutex>
#include <set>

#include "platform/win32/wide_text.h"

namespace {

struct SocketTable {
  std::mutex lock;
  // Holds the values of sockets made by qelda_socket, so CloseIfSocket can tell them from CRT
  // descriptors.
  std::set<int> open;
};

SocketTable& Sockets() {
  static SocketTable table;
  return table;
}

// Winsock is started once, on the first socket, and stays up for the process.
bool StartWinsock() {
  // A static local is initialized once even across threads; a failed start is remembered, and
  // every later socket call fails with EIO.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

int FailFromWinsock() {
  // Error codes not listed become EIO.
  switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
      errno = EWOULDBLOCK;
      break;
    case WSAEINPROGRESS:
      errno = EINPROGRESS;
      break;
    case WSAEINTR:
      errno = EINTR;
      break;
    case WSAECONNREFUSED:
      errno = ECONNREFUSED;
      break;
    case WSAECONNRESET:
      errno = ECONNRESET;
      break;
    case WSAENOTCONN:
      errno = ENOTCONN;
      break;
    case WSAETIMEDOUT:
      errno = ETIMEDOUT;
      break;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
      errno = ENETUNREACH;
      break;
    default:
      errno = EIO;
  }
  return -1;
}

// Widens through unsigned, so the 32-bit value from qelda_socket is zero-extended back to the
// handle it came from.
SOCKET Handle(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

}  // namespace

namespace platform::win32 {

bool CloseIfSocket(int fd) {
  SocketTable& table = Sockets();
  const std::lock_guard<std::mutex> hold(table.lock);
  // Only descriptors registered by qelda_socket are closed here; any other value returns false and
  // is left for the CRT.
  if (table.open.erase(fd) == 0) return false;
  closesocket(Handle(fd));
  return true;
}

}  // namespace platform::win32

int qelda_socket(int family, int type, int protocol) {
  if (!StartWinsock()) {
    errno = EIO;
    return -1;
  }
  // Winsock's type argument does not accept the POSIX SOCK_NONBLOCK and SOCK_CLOEXEC flags, so
  // they are stripped and applied separately below.
  const SOCKET made = ::socket(family, type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC), protocol);
  if (made == INVALID_SOCKET) return FailFromWinsock();
  // Handles are small kernel handle values, so an int holds them.
  const int fd = static_cast<int>(made);
  // Clearing inheritance stands in for close-on-exec on every socket, whether or not SOCK_CLOEXEC
  // was asked for.
  SetHandleInformation(reinterpret_cast<HANDLE>(made), HANDLE_FLAG_INHERIT, 0);
  if ((type & SOCK_NONBLOCK) != 0) {
    u_long on = 1;
    // If non-blocking mode cannot be set, the socket is closed and never registered.
    if (ioctlsocket(made, FIONBIO, &on) != 0) {
      closesocket(made);
      return FailFromWinsock();
    }
  }
  SocketTable& table = Sockets();
  const std::lock_guard<std::mutex> hold(table.lock);
  // A socket is registered only after all setup succeeds, so the table never holds a socket that
  // was closed along the way.
  table.open.insert(fd);
  return fd;
}

int qelda_connect(int fd, const sockaddr* address, int size) {
  if (::connect(Handle(fd), address, size) == 0) return 0;
  // A non-blocking connect under way is WSAEWOULDBLOCK here, EINPROGRESS on POSIX.
  if (WSAGetLastError() == WSAEWOULDBLOCK) {
    errno = EINPROGRESS;
    return -1;
  }
  return FailFromWinsock();
}

ssize_t qelda_send(int fd, const void* bytes, size_t size, int flags) {
  const int count = ::send(Handle(fd), static_cast<const char*>(bytes),
                           static_cast<int>(std::min<size_t>(size, 1u << 30)), flags);
  return count == SOCKET_ERROR ? FailFromWinsock() : count;
}

ssize_t qelda_recv(int fd, void* into, size_t size, int flags) {
  const int count = ::recv(Handle(fd), static_cast<char*>(into),
                           static_cast<int>(std::min<size_t>(size, 1u << 30)), flags);
  // A count of 0 means the peer closed the connection, as with POSIX recv.
  return count == SOCKET_ERROR ? FailFromWinsock() : count;
}

int qelda_poll(qelda_pollfd* entries, unsigned long count, int timeoutMs) {
  // Entries are copied one by one into Winsock's own poll structure, with revents cleared first.
  std::vector<WSAPOLLFD> polled(count);
  for (unsigned long i = 0; i < count; ++i) {
    polled[i].fd = Handle(entries[i].fd);
    polled[i].events = entries[i].events;
    polled[i].revents = 0;
  }
  const int ready = WSAPoll(polled.data(), count, timeoutMs);
  if (ready == SOCKET_ERROR) return FailFromWinsock();
  // revents are copied back only when WSAPoll succeeds; on failure the caller's entries are left
  // as they were.
  for (unsigned long i = 0; i < count; ++i) entries[i].revents = polled[i].revents;
  return ready;
}

int qelda_getsockopt(int fd, int level, int name, void* value, socklen_t* size) {
  return ::getsockopt(Handle(fd), level, name, static_cast<char*>(value), size) == 0
             ? 0
             : FailFromWinsock();
}

int qelda_getpeername(int fd, sockaddr* address, socklen_t* size) {
  return ::getpeername(Handle(fd), address, size) == 0 ? 0 : FailFromWinsock();
}

int qelda_getsockname(int fd, sockaddr* address, socklen_t* size) {
  return ::getsockname(Handle(fd), address, size) == 0 ? 0 : FailFromWinsock();
}
