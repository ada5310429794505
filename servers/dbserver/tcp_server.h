// The server on a TCP socket: one request and one reply per connection, as the client speaks it.
// One network thread reads every connection's request and writes every reply without blocking;
// a pool of workers only runs complete requests. So clients that connect and stay silent cost a
// descriptor and a small buffer each, never a worker. A connection that sends a malformed or
// oversized request, or is too slow, is closed without a reply and the server goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/unique_fd.h"
#include "servers/dbserver/request_handler.h"
#include "servers/dbserver/support_names.h"

namespace dbserver {

struct NetworkSettings {
  std::string address = "127.0.0.1";  // dotted IPv4 to bind
  uint16_t port = 6718;               // 0 picks a free port (tests)
  int workers = 16;
  int ioTimeoutMs = 10000;     // the whole request must arrive within this, counted from connecting
  int replyTimeoutMs = 60000;  // the whole reply must be taken within this, from when it is ready
  size_t maxConnections = 1024;         // open at once; more are closed at once
  size_t maxConnectionsPerPeer = 64;    // from one address, so one client cannot take them all
  size_t maxBufferedBytes = 64u << 20;  // of requests still arriving, all connections together
};

class TcpServer {
 public:
  // Binds and listens. Throws std::system_error when the address cannot be bound. `clock`
  // (the steady system clock by default) times the deadlines.
  TcpServer(RequestHandler& handler, NetworkSettings settings, MonotonicClock* clock = nullptr);
  // Stops the server if it is still running.
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  void Start();
  // Stops accepting, closes connections whose request is still arriving, lets the workers finish
  // the requests they run, sends what replies the clients take at once, and joins every thread.
  void Stop();
  uint16_t Port() const { return m_port; }

 private:
  enum class Phase { kReading, kRunning, kWriting };
  struct Connection {
    platform::UniqueFd fd;
    uint32_t peer = 0;
    Phase phase = Phase::kReading;
    std::string bytes;       // the request as it arrives, then the reply frame
    size_t wanted = 0;       // request bytes expected so far: the header, then the whole frame
    size_t sent = 0;         // reply bytes already sent
    int64_t deadlineMs = 0;  // of reading or writing; none while running
  };
  struct Job {
    uint64_t id;
    int32_t code;
    int32_t link;
    uint32_t peer;
    std::string body;
  };
  struct Done {
    uint64_t id;
    int32_t code;
    int32_t link;
    std::optional<std::string> reply;
  };

  void NetworkLoop();
  void WorkerLoop();
  void Wake();
  void AcceptAll();
  // Each returns false when the connection is to be closed: finished, failed or refused.
  bool ReadRequest(uint64_t id, Connection& connection);
  bool WriteReply(Connection& connection);
  void TakeDoneJobs();
  void CloseExpired(int64_t nowMs);
  void Close(uint64_t id);
  // Milliseconds until the next deadline, for the wait of the network loop.
  int WaitMs(int64_t nowMs) const;

  RequestHandler& m_handler;
  NetworkSettings m_settings;
  SystemMonotonicClock m_systemClock;
  MonotonicClock& m_clock;
  platform::UniqueFd m_listenFd;
  platform::UniqueFd m_epollFd;
  platform::UniqueFd m_wakeFd;  // readable when a job is done or Stop() is called
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_workersDone{false};

  // Owned by the network thread.
  std::map<uint64_t, Connection> m_connections;
  std::map<uint32_t, size_t> m_perPeer;
  size_t m_bufferedBytes = 0;
  uint64_t m_nextId = 0;
  bool m_isAccepting = true;
  int64_t m_acceptPausedUntilMs = 0;  // after running out of descriptors

  std::mutex m_mutex;  // guards the two queues
  std::condition_variable m_jobReady;
  std::deque<Job> m_jobs;
  std::deque<Done> m_done;

  std::thread m_network;
  std::vector<std::thread> m_workers;
};

}  // namespace dbserver
