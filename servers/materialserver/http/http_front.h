// The network side of the material server. One thread accepts connections and reads every
// request without blocking (epoll), each part bounded by HttpRequestReader and the whole request
// by a deadline; a pool of workers only sees complete requests and writes their replies. So idle
// or slow clients cost a descriptor and a small buffer each, never a worker, and no client can
// hold more than its share of the connections or of the workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/unique_fd.h"
#include "servers/materialserver/http/http_request_reader.h"

namespace materialserver {

struct HttpFrontSettings {
  HttpRequestLimits limits;
  int workers = 64;
  int idleTimeoutMs = 5000;      // a kept-alive connection waits this long for its next request
  int requestTimeoutMs = 30000;  // the whole request must come within this of its first byte
  int sendStallMs = 30000;       // a reply is dropped when the client takes nothing for this long
  int lingerMs = 2000;           // unread bytes are drained this long after a refusal
  size_t requestsPerConnection = 100;
  size_t maxConnections = 10000;      // lowered to what the descriptor limit allows
  size_t maxConnectionsPerPeer = 64;  // from one address
  size_t maxRunningPerPeer = 16;      // requests of one address on the workers at once
  size_t maxHeldBytes = 64u << 20;    // of requests still arriving, all connections together
};

// What a worker gets with a complete request: where it came from, and the way back.
class HttpExchange {
 public:
  HttpExchange(int fd, std::string peerIp, int peerPort, std::string localIp, int localPort,
               int sendStallMs, const std::atomic<bool>& stopping)
      : m_fd(fd),
        m_peerIp(std::move(peerIp)),
        m_peerPort(peerPort),
        m_localIp(std::move(localIp)),
        m_localPort(localPort),
        m_sendStallMs(sendStallMs),
        m_stopping(&stopping) {}

  // Queues reply bytes, sending when enough are queued. False once the client is gone or stalled.
  bool Write(const char* data, size_t size);
  // Sends everything queued; false when it cannot be.
  bool Flush();
  bool Failed() const { return m_failed; }
  int Fd() const { return m_fd; }
  const std::string& PeerIp() const { return m_peerIp; }
  int PeerPort() const { return m_peerPort; }
  const std::string& LocalIp() const { return m_localIp; }
  int LocalPort() const { return m_localPort; }

 private:
  bool Send(const char* data, size_t size);

  int m_fd;
  std::string m_peerIp;
  int m_peerPort;
  std::string m_localIp;
  int m_localPort;
  int m_sendStallMs;
  const std::atomic<bool>* m_stopping;
  std::string m_queued;
  bool m_failed = false;
};

class HttpFront {
 public:
  // Runs one complete request (as HttpRequestReader::Request gives it) and writes its reply;
  // `last` says the connection closes after it. Returns whether the connection may carry another.
  using Handler =
      std::function<bool(const std::string& request, HttpExchange& exchange, bool last)>;

  // `log` (optional) gets a line for each request refused before it was complete.
  HttpFront(Handler handler, HttpFrontSettings settings = {},
            std::function<void(const std::string&)> log = nullptr);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds `address`:`port` (0: a free port) and starts the threads. False with `error` set when
  // the address cannot be bound.
  bool Start(const std::string& address, uint16_t port, std::string& error);
  uint16_t Port() const { return m_port; }
  // Stops accepting, closes connections whose request is still arriving, lets the workers finish
  // the requests they run, and joins every thread.
  void Stop();

 private:
  enum class Phase { kReading, kRunning, kRefusing, kLingering };
  struct Connection {
    platform::UniqueFd fd;
    std::string peer;  // the address bytes, the key of the per-address counts
    std::string peerIp;
    int peerPort = 0;
    std::string localIp;  // the address the client reached
    int localPort = 0;
    Phase phase = Phase::kReading;
    HttpRequestReader reader;
    size_t held = 0;      // bytes the reader holds, as counted in m_heldBytes
    size_t requests = 0;  // answered on this connection
    std::string out;      // a refusal still to be sent
    int64_t deadlineMs = 0;
  };
  struct Job {
    uint64_t id;
    std::string peer;
    std::string request;
    HttpExchange exchange;
    bool last;
  };
  struct Done {
    uint64_t id;
    bool keepAlive;
  };

  void NetworkLoop();
  void WorkerLoop();
  void Wake();
  void AcceptAll();
  void OnReadable(uint64_t id, Connection& connection);
  // Acts on the reader's state after new bytes or a finished reply; false: close the connection.
  bool AfterRead(uint64_t id, Connection& connection, HttpRequestReader::State state);
  void Dispatch(uint64_t id, Connection& connection);
  void Refuse(uint64_t id, Connection& connection, const HttpRefusal& refusal);
  // Each returns false when the connection is to be closed.
  bool SendRefusal(uint64_t id, Connection& connection);
  bool Drain(uint64_t id, Connection& connection);
  void TakeDoneJobs();
  void CloseExpired(int64_t nowMs);
  // Closes after a reply: at once, unless unread bytes would make the close reset the reply.
  void Finish(uint64_t id, Connection& connection);
  void Close(uint64_t id);
  bool Arm(uint64_t id, const Connection& connection, uint32_t events);
  void UpdateHeld(Connection& connection);
  int WaitMs(int64_t nowMs) const;

  Handler m_handler;
  HttpFrontSettings m_settings;
  std::function<void(const std::string&)> m_log;
  platform::UniqueFd m_listenFd;
  platform::UniqueFd m_epollFd;
  platform::UniqueFd m_wakeFd;
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  bool m_started = false;

  // Owned by the network thread.
  std::map<uint64_t, Connection> m_connections;
  std::map<std::string, size_t> m_perPeer;
  size_t m_heldBytes = 0;
  uint64_t m_nextId = 2;
  int64_t m_acceptPausedUntilMs = 0;
  size_t m_running = 0;  // connections whose request is with the workers

  std::mutex m_mutex;  // guards the queues and the per-address running counts
  std::condition_variable m_jobReady;
  std::deque<Job> m_jobs;
  std::deque<Done> m_done;
  std::map<std::string, size_t> m_runningPerPeer;
  bool m_workersStop = false;

  std::thread m_network;
  std::vector<std::thread> m_workers;
};

}  // namespace materialserver
