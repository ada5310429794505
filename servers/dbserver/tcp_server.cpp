// Accepting connections, reading framed requests and writing replies on one network thread
// (epoll, non-blocking sockets), and running complete requests on the workers.
#include "servers/dbserver/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "servers/dbserver/wire_buffer.h"

namespace dbserver {
namespace {

// epoll tags of the two descriptors that are not connections; connections count up from 2.
constexpr uint64_t kListenTag = 0;
constexpr uint64_t kWakeTag = 1;
constexpr uint64_t kFirstConnectionTag = 2;
// How long accepting pauses when the process runs out of descriptors, unless one is freed first.
constexpr int64_t kAcceptPauseMs = 100;
// The longest single wait of the network loop; deadlines are checked at least this often.
constexpr int64_t kLongestWaitMs = 60000;
constexpr size_t kReadChunk = 65536;

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A connection being read is watched for one event at a time and re-armed while it needs more.
constexpr uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;

bool Watch(int epollFd, int op, int fd, uint32_t events, uint64_t tag) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = tag;
  return ::epoll_ctl(epollFd, op, fd, &event) == 0;
}

}  // namespace

TcpServer::TcpServer(RequestHandler& handler, NetworkSettings settings, MonotonicClock* clock)
    : m_handler(handler),
      m_settings(std::move(settings)),
      m_clock(clock != nullptr ? *clock : m_systemClock),
      m_nextId(kFirstConnectionTag) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(m_settings.port);
  if (::inet_pton(AF_INET, m_settings.address.c_str(), &address.sin_addr) != 1) {
    ThrowErrno(EINVAL, "not a dotted IPv4 address: " + m_settings.address);
  }
  m_listenFd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!m_listenFd.IsOpen()) ThrowErrno(errno, "socket");
  const int on = 1;
  ::setsockopt(m_listenFd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(m_listenFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listenFd.Get(), 256) != 0) {
    ThrowErrno(errno,
               "cannot listen on " + m_settings.address + ":" + std::to_string(m_settings.port));
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listenFd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_wakeFd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  m_epollFd.Reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!m_wakeFd.IsOpen() || !m_epollFd.IsOpen() ||
      !Watch(m_epollFd.Get(), EPOLL_CTL_ADD, m_listenFd.Get(), EPOLLIN, kListenTag) ||
      !Watch(m_epollFd.Get(), EPOLL_CTL_ADD, m_wakeFd.Get(), EPOLLIN, kWakeTag)) {
    ThrowErrno(errno, "epoll");  // the descriptors made so far close with their owners
  }
}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::Start() {
  m_network = std::thread([this] { NetworkLoop(); });
  for (int i = 0; i < std::max(1, m_settings.workers); ++i)
    m_workers.emplace_back([this] { WorkerLoop(); });
}

void TcpServer::Stop() {
  if (m_stopping.exchange(true)) return;
  {
    const std::lock_guard<std::mutex> lock(
        m_mutex);  // no worker misses the news between test and wait
  }
  m_jobReady.notify_all();
  Wake();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  m_workersDone = true;
  Wake();
  if (m_network.joinable()) m_network.join();
  m_connections.clear();  // closes the connections never started
  m_jobs.clear();
  m_done.clear();
  m_listenFd.Reset();  // connections still in the backlog are reset, not left hanging
}

// An eventfd moves its whole 8-byte counter or nothing, and a non-blocking one never waits, so
// neither this write nor the read that drains it can be short or interrupted; a failed write
// (EAGAIN) means the counter is full, so a wake is pending anyway.
void TcpServer::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd.Get(), &one, sizeof one);
}

void TcpServer::NetworkLoop() {
  for (;;) {
    const int64_t nowMs = m_clock.NowMs();
    if (m_stopping) {
      if (m_isAccepting) {
        ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_DEL, m_listenFd.Get(), nullptr);
        m_isAccepting = false;
      }
      std::vector<uint64_t> arriving;
      for (const auto& [id, connection] : m_connections) {
        if (connection.phase == Phase::kReading) arriving.push_back(id);
      }
      for (const uint64_t id : arriving) Close(id);
      if (m_workersDone) {
        TakeDoneJobs();
        break;  // replies the clients did not take at once are dropped with their connections
      }
    }
    if (m_acceptPausedUntilMs != 0 && nowMs >= m_acceptPausedUntilMs && m_isAccepting) {
      m_acceptPausedUntilMs = 0;
      Watch(m_epollFd.Get(), EPOLL_CTL_MOD, m_listenFd.Get(), EPOLLIN, kListenTag);
    }

    epoll_event events[64];
    const int count = ::epoll_wait(m_epollFd.Get(), events, 64, WaitMs(nowMs));
    CloseExpired(
        m_clock.NowMs());  // before reading: bytes that come after the deadline are too late
    for (int i = 0; i < count; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kListenTag) {
        if (m_isAccepting) AcceptAll();
      } else if (tag == kWakeTag) {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wakeFd.Get(), &value, sizeof value);
        TakeDoneJobs();
      } else {
        const auto found = m_connections.find(tag);
        if (found == m_connections.end()) continue;  // closed by an earlier event of this round
        Connection& connection = found->second;
        const bool keep = connection.phase == Phase::kReading   ? ReadRequest(tag, connection)
                          : connection.phase == Phase::kWriting ? WriteReply(connection)
                                                                : true;
        if (!keep) Close(tag);
      }
    }
  }
  std::vector<uint64_t> all;
  for (const auto& [id, connection] : m_connections) all.push_back(id);
  for (const uint64_t id : all) Close(id);
}

void TcpServer::AcceptAll() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    platform::UniqueFd fd(::accept4(m_listenFd.Get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                    SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.IsOpen()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The backlog stays readable: stop watching it for a moment instead of spinning.
        m_acceptPausedUntilMs = m_clock.NowMs() + kAcceptPauseMs;
        Watch(m_epollFd.Get(), EPOLL_CTL_MOD, m_listenFd.Get(), 0, kListenTag);
      }
      return;
    }
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    const auto perPeer = m_perPeer.find(address);
    const size_t fromPeer = perPeer == m_perPeer.end() ? 0 : perPeer->second;
    if (m_connections.size() >= m_settings.maxConnections ||
        fromPeer >= m_settings.maxConnectionsPerPeer) {
      // Closed unanswered: the client sees no reply rather than the server growing or one
      // client crowding out the rest.
      continue;
    }
    const uint64_t id = m_nextId++;
    // One-shot: a request that arrives whole needs no second epoll_ctl to stop watching it.
    if (!Watch(m_epollFd.Get(), EPOLL_CTL_ADD, fd.Get(), kReadEvents, id)) continue;
    Connection& connection = m_connections[id];
    connection.fd = std::move(fd);
    connection.peer = address;
    connection.wanted = kHeaderSize;
    connection.deadlineMs = m_clock.NowMs() + m_settings.ioTimeoutMs;
    ++m_perPeer[address];
  }
}

bool TcpServer::ReadRequest(uint64_t id, Connection& connection) {
  for (;;) {
    char buffer[kReadChunk];
    // Until the header tells the length, take whatever came (usually the whole request at once).
    const size_t room = connection.bytes.size() < kHeaderSize
                            ? sizeof buffer
                            : std::min(connection.wanted - connection.bytes.size(), sizeof buffer);
    const ssize_t got = ::recv(connection.fd.Get(), buffer, room, 0);
    if (got == 0) return false;  // the client gave up, or cut its request short
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // Everything sent so far is in: wait for the rest.
      return Watch(m_epollFd.Get(), EPOLL_CTL_MOD, connection.fd.Get(), kReadEvents, id);
    }
    connection.bytes.append(buffer, static_cast<size_t>(got));
    m_bufferedBytes += static_cast<size_t>(got);
    if (m_bufferedBytes > m_settings.maxBufferedBytes) return false;
    if (connection.bytes.size() < kHeaderSize) continue;

    int32_t code = 0;
    int32_t link = 0;
    size_t totalLength = 0;
    if (!DecodeRequestHeader(connection.bytes, code, totalLength, link)) return false;
    if (connection.bytes.size() < totalLength) {
      connection.wanted = totalLength;
      continue;
    }
    // Complete: the connection rests until its reply is ready (its one-shot watch has fired).
    // Bytes past the announced length are not part of the request.
    m_bufferedBytes -= connection.bytes.size();
    Job job{id, code, link, connection.peer,
            connection.bytes.substr(kHeaderSize, totalLength - kHeaderSize)};
    connection.bytes = std::string();
    connection.phase = Phase::kRunning;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back(std::move(job));
    }
    m_jobReady.notify_one();
    return true;
  }
}

bool TcpServer::WriteReply(Connection& connection) {
  while (connection.sent < connection.bytes.size()) {
    const ssize_t sent = ::send(connection.fd.Get(), connection.bytes.data() + connection.sent,
                                connection.bytes.size() - connection.sent, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;  // wait until the client takes more
    }
    connection.sent += static_cast<size_t>(sent);
  }
  // Done: closing sends the queued reply and then the end of the stream, as shutting down the
  // sending side first would.
  return false;
}

void TcpServer::TakeDoneJobs() {
  std::deque<Done> done;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    done.swap(m_done);
  }
  const int64_t nowMs = m_clock.NowMs();
  for (Done& job : done) {
    const auto found = m_connections.find(job.id);
    if (found == m_connections.end()) continue;
    Connection& connection = found->second;
    if (!job.reply) {
      Close(job.id);  // malformed: no reply
      continue;
    }
    // The reply gets its own time: however long the request ran, a change it made is reported.
    connection.bytes = EncodeFrame(job.code, job.link, *job.reply);
    connection.sent = 0;
    connection.phase = Phase::kWriting;
    connection.deadlineMs = nowMs + m_settings.replyTimeoutMs;
    if (!WriteReply(connection) || m_stopping ||
        !Watch(m_epollFd.Get(), EPOLL_CTL_MOD, connection.fd.Get(), EPOLLOUT, job.id)) {
      Close(job.id);
    }
  }
}

void TcpServer::CloseExpired(int64_t nowMs) {
  std::vector<uint64_t> expired;
  for (const auto& [id, connection] : m_connections) {
    if (connection.phase != Phase::kRunning && connection.deadlineMs <= nowMs)
      expired.push_back(id);
  }
  for (const uint64_t id : expired) {
    const Connection& connection = m_connections.at(id);
    if (connection.phase == Phase::kWriting) {
      // Reset rather than close: the reply's unsent bytes would otherwise stay queued.
      const linger reset{1, 0};
      ::setsockopt(connection.fd.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Close(id);
  }
}

int TcpServer::WaitMs(int64_t nowMs) const {
  int64_t next = -1;
  const auto consider = [&](int64_t deadlineMs) {
    if (next < 0 || deadlineMs < next) next = deadlineMs;
  };
  for (const auto& [id, connection] : m_connections) {
    if (connection.phase != Phase::kRunning) consider(connection.deadlineMs);
  }
  if (m_acceptPausedUntilMs != 0) consider(m_acceptPausedUntilMs);
  if (next < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(next - nowMs, 0, kLongestWaitMs));
}

void TcpServer::Close(uint64_t id) {
  const auto found = m_connections.find(id);
  if (found == m_connections.end()) return;
  const Connection& connection = found->second;
  if (connection.phase == Phase::kReading) m_bufferedBytes -= connection.bytes.size();
  const auto perPeer = m_perPeer.find(connection.peer);
  if (perPeer != m_perPeer.end() && --perPeer->second == 0) m_perPeer.erase(perPeer);
  m_connections.erase(found);  // closes its socket, which also leaves the epoll set
  if (m_acceptPausedUntilMs != 0 && m_isAccepting) {  // a descriptor is free again
    m_acceptPausedUntilMs = 0;
    Watch(m_epollFd.Get(), EPOLL_CTL_MOD, m_listenFd.Get(), EPOLLIN, kListenTag);
  }
}

void TcpServer::WorkerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_jobReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    Done done{job.id, job.code, job.link, std::nullopt};
    try {
      done.reply = m_handler.Handle(job.code, job.link, job.body, job.peer);
    } catch (const std::exception&) {
      done.reply.reset();  // the connection is closed without a reply; the server goes on
    }
    bool wasEmpty = false;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      wasEmpty = m_done.empty();
      m_done.push_back(std::move(done));
    }
    // The network loop takes all finished jobs at once: one wake covers every job queued before
    // it runs.
    if (wasEmpty) Wake();
  }
}

}  // namespace dbserver
