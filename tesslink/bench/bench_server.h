// A minimal server for the benchmarks: one thread, one connection at a time, answering each
// request with the reply registered for its code (a bare result word 3 for any other code).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace tesslink::bench {

class BenchServer {
 public:
  explicit BenchServer(std::map<int32_t, std::string> repliesByCode);
  ~BenchServer();
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  const std::string& Address() const { return m_address; }

 private:
  void Serve();

  std::map<int32_t, std::string> m_replies;
  std::string m_address;
  int m_listenFd = -1;
  int m_stopFd = -1;
  std::thread m_thread;
};

std::string Le32(int32_t value);
// A whole reply (header and body).
std::string ReplyBytes(const std::string& body);

}  // namespace tesslink::bench
