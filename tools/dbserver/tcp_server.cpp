// Accepting connections, reading one framed request with a deadline, writing the reply.
#include "tools/dbserver/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "tools/dbserver/wire_buffer.h"

namespace dbserver {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Closes a descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : m_fd(fd) {}
  ~FdCloser() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int m_fd;
};

// The error code is read from errno when the throw runs, so this must be called straight after the
// failing call, before anything else can overwrite errno.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Waits until `fd` is ready for `events`, the deadline passes or the server stops.
bool WaitFor(int fd, short events, int wakeFd, SteadyClock::time_point deadline) {
  // The loop repeats only after EINTR, and the time left is recomputed from the fixed deadline
  // each pass, so interruptions never stretch the total wait.
  for (;;) {
    // The duration is cut to whole milliseconds: with 0.9 ms left the count is 0 and the wait ends
    // as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    // The eventfd is polled beside the socket so that Stop's write ends any wait. Nothing here
    // reads the eventfd, so once written it stays readable, and every later wait returns false at
    // once.
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const int rc = ::poll(fds, 2, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    // rc == 0 is the timeout; any other poll error is treated the same way.
    if (rc <= 0) return false;
    if (fds[0].revents != 0) return true;  // ready, or an error that the next call reports
    return false;                          // stopping: a client still silent is not waited for
  }
}

// Fills all `size` bytes or returns false. With size 0 the loop never runs and it returns true
// without polling, which is what an empty body needs.
bool ReadExactly(int fd, char* out, size_t size, int wakeFd, SteadyClock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLIN, wakeFd, deadline)) return false;
    // MSG_DONTWAIT keeps a readiness that turns out spurious from blocking past the deadline:
    // EAGAIN just goes back to WaitFor.
    const ssize_t got = ::recv(fd, out + done, size - done, MSG_DONTWAIT);
    if (got == 0) return false;  // the client gave up
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// MSG_NOSIGNAL makes a write to a client that already closed fail with an error instead of raising
// SIGPIPE in the process.
bool WriteAll(int fd, std::string_view bytes, int wakeFd, SteadyClock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, wakeFd, deadline)) return false;
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    done += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TcpServer::TcpServer(ServerCore& core, NetworkSettings settings) : m_core(core), m_settings(std::move(settings)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(m_settings.port);
  // The address is parsed before any socket exists, so a bad address leaks no descriptor.
  if (::inet_pton(AF_INET, m_settings.address.c_str(), &address.sin_addr) != 1) {
    throw std::system_error(EINVAL, std::generic_category(), "not a dotted IPv4 address: " + m_settings.address);
  }
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) ThrowErrno("socket");
  const int on = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listenFd, 256) != 0) {
    const int error = errno;
    ::close(m_listenFd);
    throw std::system_error(error, std::generic_category(),
                            "cannot listen on " + m_settings.address + ":" + std::to_string(m_settings.port));
  }
  // Reads back the bound port, which is how Port() reports the free port the kernel picked when
  // the settings asked for 0.
  socklen_t length = sizeof address;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  // A throwing constructor runs no destructor, so each failure path here closes the listening
  // socket itself.
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) {
    const int error = errno;
    ::close(m_listenFd);
    throw std::system_error(error, std::generic_category(), "eventfd");
  }
}

// Stop comes first so no thread still polls m_wakeFd when it is closed.
TcpServer::~TcpServer() {
  Stop();
  ::close(m_wakeFd);
}

void TcpServer::Start() {
  m_acceptor = std::thread([this] { AcceptLoop(); });
  // At least one worker runs even when workers is zero or negative.
  for (int i = 0; i < std::max(1, m_settings.workers); ++i) m_workers.emplace_back([this] { WorkerLoop(); });
}

void TcpServer::Stop() {
  // The exchange makes Stop run once: a later call, such as the destructor's after an explicit
  // Stop, returns at once.
  if (m_stopping.exchange(true)) return;
  const uint64_t one = 1;
  // Writing to the eventfd makes it readable, which ends AcceptLoop's poll and every WaitFor in
  // progress.
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
  // Notified after m_stopping is set, so each idle worker's wait predicate sees it and returns.
  m_ready.notify_all();
  // The acceptor is joined before the listening socket is closed, so it never polls a closed
  // descriptor.
  if (m_acceptor.joinable()) m_acceptor.join();
  ::close(m_listenFd);  // connections still in the backlog are reset, not left hanging
  m_listenFd = -1;
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  // Workers leave on m_stopping without draining the queue, so connections accepted but never
  // taken are closed here.
  for (const Pending& pending : m_waiting) ::close(pending.fd);
  m_waiting.clear();
}

void TcpServer::AcceptLoop() {
  while (!m_stopping) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    if (fds[1].revents != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;  // the client left, or descriptors ran out for a moment
    std::lock_guard<std::mutex> lock(m_mutex);
    // The queue is bounded by maxWaiting. The check and push happen under m_mutex, shared with the
    // workers' pop.
    if (m_waiting.size() >= m_settings.maxWaiting) {
      ::close(fd);  // overloaded: the client sees no reply rather than the server growing
      continue;
    }
    // The peer address is stored in host byte order.
    m_waiting.push_back({fd, ntohl(peer.sin_addr.s_addr)});
    m_ready.notify_one();
  }
}

void TcpServer::WorkerLoop() {
  for (;;) {
    Pending next{};
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The predicate guards against spurious wakeups. m_stopping is checked before the queue, so
      // a stopping worker leaves queued connections to Stop.
      m_ready.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
      if (m_stopping) return;
      next = m_waiting.front();
      m_waiting.pop_front();
    }
    // Served outside the lock, so other workers can take connections meanwhile.
    Serve(next.fd, next.peer);
  }
}

void TcpServer::Serve(int fd, uint32_t peer) {
  // Every early return below closes the connection through the closer without a reply.
  const FdCloser closer(fd);
  // One deadline covers the header read, the body read and the reply write.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(m_settings.ioTimeoutMs);
  char header[kHeaderSize];
  if (!ReadExactly(fd, header, sizeof header, m_wakeFd, deadline)) return;
  int32_t code = 0;
  int32_t link = 0;
  size_t totalLength = 0;
  if (!DecodeRequestHeader(std::string_view(header, sizeof header), code, totalLength, link)) return;
  // The subtraction needs totalLength of at least kHeaderSize, which a successful decode must
  // ensure. A header announcing 20 bytes gives a body of 20 - kHeaderSize bytes.
  std::string body(totalLength - kHeaderSize, '\0');
  if (!ReadExactly(fd, body.data(), body.size(), m_wakeFd, deadline)) return;
  const std::optional<std::string> reply = m_core.Handle(code, link, body, peer);
  if (!reply) return;
  // After the whole reply is sent, shutting the write side lets the client's read see the end of
  // the reply. A failed write just closes.
  if (WriteAll(fd, EncodeFrame(code, link, *reply), m_wakeFd, deadline)) ::shutdown(fd, SHUT_WR);
}

}  // namespace dbserver
