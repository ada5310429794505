// The server on a TCP socket: one request and one reply per connection, as the client speaks it.
// A pool of workers serves many clients at once; a connection that sends a malformed or oversized
// request, or is too slow, is closed without a reply and the server goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dbserver/server_core.h"

namespace dbserver {

struct NetworkSettings {
  std::string address = "127.0.0.1";  // dotted IPv4 to bind
  uint16_t port = 6718;               // 0 picks a free port (tests)
  int workers = 16;
  int ioTimeoutMs = 10000;  // the whole request must arrive, and the reply leave, within this
  size_t maxWaiting = 1024;  // accepted connections waiting for a worker; more are closed at once
};

class TcpServer {
 public:
  // Binds and listens. Throws std::system_error when the address cannot be bound.
  TcpServer(ServerCore& core, NetworkSettings settings);
  // Stops the server if it is still running.
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  void Start();
  // Stops accepting, wakes every worker (also those waiting on a slow client) and joins them.
  void Stop();
  uint16_t Port() const { return m_port; }

 private:
  struct Pending {
    int fd;
    uint32_t peer;
  };
  void AcceptLoop();
  void WorkerLoop();
  void Serve(int fd, uint32_t peer);

  ServerCore& m_core;
  NetworkSettings m_settings;
  int m_listenFd = -1;
  int m_wakeFd = -1;  // readable once Stop() is called
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Pending> m_waiting;
  std::thread m_acceptor;
  std::vector<std::thread> m_workers;
};

}  // namespace dbserver
