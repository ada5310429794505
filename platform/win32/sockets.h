// BSD socket calls over Winsock for the Windows build, reached through the stand-in headers
// <sys/socket.h>, <netinet/in.h>, <arpa/inet.h> and <poll.h>. Sockets are int descriptors as on
// Linux; Winsock's errors arrive in errno under their POSIX names; close() closes a socket too.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>

struct qelda_pollfd {
  int fd;
  short events;
  short revents;
};

int qelda_socket(int family, int type, int protocol);
int qelda_connect(int fd, const sockaddr* address, int size);
ssize_t qelda_send(int fd, const void* bytes, size_t size, int flags);
ssize_t qelda_recv(int fd, void* into, size_t size, int flags);
int qelda_poll(qelda_pollfd* entries, unsigned long count, int timeoutMs);
int qelda_getsockopt(int fd, int level, int name, void* value, socklen_t* size);
int qelda_getpeername(int fd, sockaddr* address, socklen_t* size);
int qelda_getsockname(int fd, sockaddr* address, socklen_t* size);

#define SOCK_NONBLOCK 0x4000
#define SOCK_CLOEXEC 0x8000
#define MSG_NOSIGNAL 0

#ifndef QELDA_SOCKETS_IMPLEMENTATION
#define pollfd qelda_pollfd
#define socket(...) qelda_socket(__VA_ARGS__)
#define connect qelda_connect
#define send qelda_send
#define recv qelda_recv
#define poll qelda_poll
#define getsockopt qelda_getsockopt
#define getpeername qelda_getpeername
#define getsockname qelda_getsockname
#endif
