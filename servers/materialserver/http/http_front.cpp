// Accepting, reading and refusing on one network thread (epoll, non-blocking sockets); running
// complete requests and writing their replies on the workers.
#include "servers/materialserver/http/http_front.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace materialserver {
namespace {

constexpr uint64_t kListenTag = 0;
constexpr uint64_t kWakeTag = 1;
constexpr int64_t kAcceptPauseMs = 100;
constexpr int64_t kLongestWaitMs = 60000;
constexpr size_t kReadChunk = 65536;
// Reads per readiness event: a fast sender gets its turn again only after the others.
constexpr int kReadsPerEvent = 4;
// Reply bytes a worker gathers before sending: a small reply goes out in one segment.
constexpr size_t kSendChunk = 65536;
// Descriptors kept for files, the database and the pages besides the connections.
constexpr rlim_t kReservedDescriptors = 128;
// While stopping, a client that takes nothing holds the stop this long at most.
constexpr int kStoppingStallMs = 1000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The address as text and port, and its bytes as the key of the per-address counts.
void DescribeAddress(const sockaddr_storage& address, std::string& ip, int& port,
                     std::string* key = nullptr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
    if (key) key->assign(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr);
  } else {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
    if (key) key->assign(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
  }
  ip = text;
}

bool SendAll(int fd, std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(bytes.size());
}

std::string RefusalReply(const HttpRefusal& refusal) {
  const std::string body = refusal.text + "\r\n";
  return "HTTP/1.1 " + std::to_string(refusal.status) + " " + refusal.reason +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

bool HttpExchange::Write(const char* data, size_t size) {
  if (m_failed) return false;
  if (m_queued.size() + size < kSendChunk) {
    m_queued.append(data, size);
    return true;
  }
  // A large piece (of a file, say) goes out from where it is, after what is queued.
  return Flush() && Send(data, size);
}

bool HttpExchange::Flush() {
  const bool sent = Send(m_queued.data(), m_queued.size());
  m_queued.clear();
  return sent;
}

bool HttpExchange::Send(const char* data, size_t size) {
  size_t sent = 0;
  while (!m_failed && sent < size) {
    const ssize_t n = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The client takes its time: wait for room, but not for ever.
      pollfd room{m_fd, POLLOUT, 0};
      const int wait = *m_stopping ? std::min(m_sendStallMs, kStoppingStallMs) : m_sendStallMs;
      const int ready = ::poll(&room, 1, wait);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    }
    m_failed = true;
  }
  return !m_failed;
}

HttpFront::HttpFront(Handler handler, HttpFrontSettings settings,
                     std::function<void(const std::string&)> log)
    : m_handler(std::move(handler)), m_settings(std::move(settings)), m_log(std::move(log)) {}

HttpFront::~HttpFront() { Stop(); }

bool HttpFront::Start(const std::string& address, uint16_t port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(address.empty() ? nullptr : address.c_str(),
                               std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    error = gai_strerror(rc);
    return false;
  }
  error = "no address";
  for (const addrinfo* each = found; each != nullptr && !m_listenFd.IsOpen();
       each = each->ai_next) {
    platform::UniqueFd fd(::socket(each->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen()) continue;
    const int on = 1, off = 0;
    // SO_REUSEADDR only: a restart binds at once, yet a second server cannot share the port.
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (each->ai_family == AF_INET6)
      ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd.Get(), each->ai_addr, each->ai_addrlen) != 0 ||
        ::listen(fd.Get(), SOMAXCONN) != 0) {
      error = std::strerror(errno);
      continue;
    }
    m_listenFd = std::move(fd);
  }
  ::freeaddrinfo(found);
  if (!m_listenFd.IsOpen()) return false;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(m_listenFd.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
  std::string boundIp;
  int boundPort = 0;
  DescribeAddress(bound, boundIp, boundPort);
  m_port = static_cast<uint16_t>(boundPort);

  m_wakeFd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  m_epollFd.Reset(::epoll_create1(EPOLL_CLOEXEC));
  epoll_event listen{EPOLLIN, {.u64 = kListenTag}}, wake{EPOLLIN, {.u64 = kWakeTag}};
  if (!m_wakeFd.IsOpen() || !m_epollFd.IsOpen() ||
      ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_ADD, m_listenFd.Get(), &listen) != 0 ||
      ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_ADD, m_wakeFd.Get(), &wake) != 0) {
    error = std::strerror(errno);
    m_listenFd.Reset();
    return false;
  }
  // Each connection is a descriptor: refuse politely before the process runs out of them.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur > 2 * kReservedDescriptors)
    m_settings.maxConnections =
        std::min<size_t>(m_settings.maxConnections, files.rlim_cur - kReservedDescriptors);

  m_started = true;
  m_network = std::thread([this] { NetworkLoop(); });
  for (int i = 0; i < std::max(1, m_settings.workers); ++i)
    m_workers.emplace_back([this] { WorkerLoop(); });
  return true;
}

void HttpFront::Stop() {
  if (!m_started || m_stopping.exchange(true)) return;
  Wake();
  m_network.join();  // returns once no request is with the workers
  {
    const std::lock_guard lock(m_mutex);
    m_workersStop = true;
  }
  m_jobReady.notify_all();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  m_connections.clear();
  m_listenFd.Reset();
}

void HttpFront::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd.Get(), &one, sizeof one);
}

bool HttpFront::Arm(uint64_t id, const Connection& connection, uint32_t events) {
  epoll_event event{events | EPOLLONESHOT, {.u64 = id}};
  return ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_MOD, connection.fd.Get(), &event) == 0;
}

void HttpFront::UpdateHeld(Connection& connection) {
  m_heldBytes -= connection.held;
  connection.held = connection.reader.HeldBytes() + connection.out.size();
  m_heldBytes += connection.held;
}

void HttpFront::NetworkLoop() {
  bool accepting = true;
  for (;;) {
    if (m_stopping) {
      if (accepting) {
        ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_DEL, m_listenFd.Get(), nullptr);
        accepting = false;
      }
      std::vector<uint64_t> idle;
      for (const auto& [id, connection] : m_connections)
        if (connection.phase != Phase::kRunning) idle.push_back(id);
      for (const uint64_t id : idle) Close(id);
      if (m_running == 0) break;
    }
    if (m_acceptPausedUntilMs != 0 && NowMs() >= m_acceptPausedUntilMs && accepting) {
      m_acceptPausedUntilMs = 0;
      epoll_event listen{EPOLLIN, {.u64 = kListenTag}};
      ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_MOD, m_listenFd.Get(), &listen);
    }
    epoll_event events[128];
    const int count = ::epoll_wait(m_epollFd.Get(), events, 128, WaitMs(NowMs()));
    CloseExpired(NowMs());  // before reading: bytes that come after the deadline are too late
    for (int i = 0; i < count; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kListenTag) {
        if (accepting) AcceptAll();
        continue;
      }
      if (tag == kWakeTag) {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wakeFd.Get(), &value, sizeof value);
        TakeDoneJobs();
        continue;
      }
      const auto found = m_connections.find(tag);
      if (found == m_connections.end()) continue;  // closed by an earlier event of this round
      Connection& connection = found->second;
      bool keep = true;
      switch (connection.phase) {
        case Phase::kReading:
          OnReadable(tag, connection);
          continue;  // it closes the connection itself when it must
        case Phase::kRefusing:
          keep = SendRefusal(tag, connection);
          break;
        case Phase::kLingering:
          keep = Drain(tag, connection);
          break;
        case Phase::kRunning:
          break;
      }
      if (!keep) Close(tag);
    }
  }
  std::vector<uint64_t> all;
  for (const auto& [id, connection] : m_connections) all.push_back(id);
  for (const uint64_t id : all) Close(id);
}

void HttpFront::AcceptAll() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    platform::UniqueFd fd(::accept4(m_listenFd.Get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                    SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.IsOpen()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The backlog stays readable: stop watching it for a moment instead of spinning.
        m_acceptPausedUntilMs = NowMs() + kAcceptPauseMs;
        epoll_event paused{0, {.u64 = kListenTag}};
        ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_MOD, m_listenFd.Get(), &paused);
      }
      return;
    }
    Connection connection;
    DescribeAddress(peer, connection.peerIp, connection.peerPort, &connection.peer);
    const auto perPeer = m_perPeer.find(connection.peer);
    const size_t fromPeer = perPeer == m_perPeer.end() ? 0 : perPeer->second;
    if (m_connections.size() >= m_settings.maxConnections ||
        fromPeer >= m_settings.maxConnectionsPerPeer) {
      // Told and closed at once: the server does not grow, and one client cannot take every
      // connection.
      SendAll(fd.Get(), RefusalReply({503, "Service Unavailable", "too many connections"}));
      continue;
    }
    const int on = 1;
    // A reply goes out as it is written; Nagle's rule would hold its last segment back.
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_storage local{};
    length = sizeof local;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length) == 0)
      DescribeAddress(local, connection.localIp, connection.localPort);
    const uint64_t id = m_nextId++;
    epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.u64 = id}};
    if (::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_ADD, fd.Get(), &event) != 0) continue;
    connection.fd = std::move(fd);
    connection.reader = HttpRequestReader(m_settings.limits);
    connection.deadlineMs = NowMs() + m_settings.idleTimeoutMs;
    ++m_perPeer[connection.peer];
    m_connections.emplace(id, std::move(connection));
  }
}

void HttpFront::OnReadable(uint64_t id, Connection& connection) {
  for (int reads = 0; reads < kReadsPerEvent; ++reads) {
    char buffer[kReadChunk];
    const ssize_t got = ::recv(connection.fd.Get(), buffer, sizeof buffer, 0);
    if (got == 0) return Close(id);  // the client gave up, or cut its request short
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Close(id);
      break;  // everything sent so far is in: wait for the rest
    }
    const bool started = connection.reader.HasStarted();
    const HttpRequestReader::State state =
        connection.reader.Feed(std::string_view(buffer, static_cast<size_t>(got)));
    UpdateHeld(connection);
    // The request's own deadline starts with its first byte.
    if (!started) connection.deadlineMs = NowMs() + m_settings.requestTimeoutMs;
    if (state == HttpRequestReader::State::kNeedMore && m_heldBytes > m_settings.maxHeldBytes) {
      Refuse(id, connection, {503, "Service Unavailable", "the server is busy"});
      return;
    }
    if (!AfterRead(id, connection, state)) return Close(id);
    if (state != HttpRequestReader::State::kNeedMore) return;
  }
  if (!Arm(id, connection, EPOLLIN | EPOLLRDHUP)) Close(id);
}

bool HttpFront::AfterRead(uint64_t id, Connection& connection, HttpRequestReader::State state) {
  switch (state) {
    case HttpRequestReader::State::kNeedMore:
      // The client waits for this before it sends the body it announced.
      return !connection.reader.TakeContinue() ||
             SendAll(connection.fd.Get(), "HTTP/1.1 100 Continue\r\n\r\n");
    case HttpRequestReader::State::kComplete:
      Dispatch(id, connection);
      return true;
    case HttpRequestReader::State::kRefused:
      Refuse(id, connection, connection.reader.Refusal());
      return true;
  }
  return false;
}

void HttpFront::Dispatch(uint64_t id, Connection& connection) {
  connection.phase = Phase::kRunning;
  std::string request = connection.reader.TakeRequest();
  UpdateHeld(connection);
  const bool last = m_stopping || connection.requests + 1 >= m_settings.requestsPerConnection;
  ++m_running;
  {
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back(Job{
        id, connection.peer, std::move(request),
        HttpExchange(connection.fd.Get(), connection.peerIp, connection.peerPort,
                     connection.localIp, connection.localPort, m_settings.sendStallMs, m_stopping),
        last});
  }
  m_jobReady.notify_one();
}

void HttpFront::Refuse(uint64_t id, Connection& connection, const HttpRefusal& refusal) {
  if (m_log) m_log("refused " + std::to_string(refusal.status) + " " + connection.peerIp);
  connection.out = RefusalReply(refusal);  // before the reader goes: `refusal` may be its own
  connection.reader = HttpRequestReader(m_settings.limits);  // what it held is of no more use
  UpdateHeld(connection);
  connection.phase = Phase::kRefusing;
  connection.deadlineMs = NowMs() + m_settings.lingerMs;
  if (!SendRefusal(id, connection)) Close(id);
}

bool HttpFront::SendRefusal(uint64_t id, Connection& connection) {
  while (!connection.out.empty()) {
    const ssize_t sent = ::send(connection.fd.Get(), connection.out.data(), connection.out.size(),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      return Arm(id, connection, EPOLLOUT);
    }
    connection.out.erase(0, static_cast<size_t>(sent));
  }
  UpdateHeld(connection);
  // Closing with unread bytes would reset the connection, and the client could lose the reply
  // before reading it: end the sending side, then read and drop what still comes, for a while.
  ::shutdown(connection.fd.Get(), SHUT_WR);
  connection.phase = Phase::kLingering;
  return Drain(id, connection);
}

bool HttpFront::Drain(uint64_t id, Connection& connection) {
  for (int reads = 0; reads < kReadsPerEvent; ++reads) {
    char buffer[kReadChunk];
    const ssize_t got = ::recv(connection.fd.Get(), buffer, sizeof buffer, 0);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      break;
    }
  }
  return Arm(id, connection, EPOLLIN | EPOLLRDHUP);
}

void HttpFront::TakeDoneJobs() {
  std::deque<Done> done;
  {
    const std::lock_guard lock(m_mutex);
    done.swap(m_done);
  }
  for (const Done& job : done) {
    --m_running;
    const auto found = m_connections.find(job.id);
    if (found == m_connections.end()) continue;
    Connection& connection = found->second;
    ++connection.requests;
    if (!job.keepAlive || m_stopping) {
      Finish(job.id, connection);
      continue;
    }
    connection.phase = Phase::kReading;
    connection.deadlineMs = NowMs() + m_settings.idleTimeoutMs;
    // A request sent right behind the last one may be here already.
    const HttpRequestReader::State state = connection.reader.Next();
    UpdateHeld(connection);
    if (connection.reader.HasStarted())
      connection.deadlineMs = NowMs() + m_settings.requestTimeoutMs;
    if (!AfterRead(job.id, connection, state)) {
      Close(job.id);
    } else if (state == HttpRequestReader::State::kNeedMore &&
               !Arm(job.id, connection, EPOLLIN | EPOLLRDHUP)) {
      Close(job.id);
    }
  }
}

void HttpFront::Finish(uint64_t id, Connection& connection) {
  ::shutdown(connection.fd.Get(), SHUT_WR);
  int unread = 0;
  if (::ioctl(connection.fd.Get(), FIONREAD, &unread) == 0 && unread == 0) return Close(id);
  connection.phase = Phase::kLingering;
  connection.deadlineMs = NowMs() + m_settings.lingerMs;
  if (!Drain(id, connection)) Close(id);
}

void HttpFront::CloseExpired(int64_t nowMs) {
  std::vector<uint64_t> expired;
  for (const auto& [id, connection] : m_connections)
    if (connection.phase != Phase::kRunning && connection.deadlineMs <= nowMs)
      expired.push_back(id);
  for (const uint64_t id : expired) {
    Connection& connection = m_connections.at(id);
    if (connection.phase == Phase::kReading && connection.reader.HasStarted()) {
      Refuse(id, connection, {408, "Request Timeout", "the request did not arrive in time"});
    } else {
      Close(id);  // idle, or done refusing
    }
  }
}

int HttpFront::WaitMs(int64_t nowMs) const {
  int64_t next = -1;
  const auto consider = [&](int64_t deadlineMs) {
    if (next < 0 || deadlineMs < next) next = deadlineMs;
  };
  for (const auto& [id, connection] : m_connections)
    if (connection.phase != Phase::kRunning) consider(connection.deadlineMs);
  if (m_acceptPausedUntilMs != 0) consider(m_acceptPausedUntilMs);
  if (next < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(next - nowMs, 0, kLongestWaitMs));
}

void HttpFront::Close(uint64_t id) {
  const auto found = m_connections.find(id);
  if (found == m_connections.end()) return;
  m_heldBytes -= found->second.held;
  const auto perPeer = m_perPeer.find(found->second.peer);
  if (perPeer != m_perPeer.end() && --perPeer->second == 0) m_perPeer.erase(perPeer);
  m_connections.erase(found);  // closes its socket, which also leaves the epoll set
  if (m_acceptPausedUntilMs != 0 && !m_stopping) {  // a descriptor is free again
    m_acceptPausedUntilMs = 0;
    epoll_event listen{EPOLLIN, {.u64 = kListenTag}};
    ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_MOD, m_listenFd.Get(), &listen);
  }
}

void HttpFront::WorkerLoop() {
  for (;;) {
    std::unique_lock lock(m_mutex);
    // The oldest request whose address has fewer than its share of the workers.
    std::deque<Job>::iterator runnable;
    m_jobReady.wait(lock, [&] {
      runnable = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& job) {
        const auto running = m_runningPerPeer.find(job.peer);
        return running == m_runningPerPeer.end() || running->second < m_settings.maxRunningPerPeer;
      });
      return m_workersStop || runnable != m_jobs.end();
    });
    if (m_workersStop) return;
    Job job = std::move(*runnable);
    m_jobs.erase(runnable);
    ++m_runningPerPeer[job.peer];
    lock.unlock();

    bool keepAlive = false;
    try {
      keepAlive = m_handler(job.request, job.exchange, job.last);
    } catch (const std::exception&) {
      keepAlive = false;  // the connection is closed; the server goes on
    }
    keepAlive = job.exchange.Flush() && keepAlive && !job.last;

    lock.lock();
    if (--m_runningPerPeer[job.peer] == 0) m_runningPerPeer.erase(job.peer);
    const bool wasEmpty = m_done.empty();
    const bool waiting = !m_jobs.empty();
    m_done.push_back(Done{job.id, keepAlive});
    lock.unlock();
    if (waiting) m_jobReady.notify_one();  // one held back for its address may run now
    if (wasEmpty) Wake();
  }
}

}  // namespace materialserver
