// A scripted stand-in for the database server, for framing tests: it listens on port 6718 of a
// random loopback address of its own, records each request it receives and answers every
// connection with the reply the test scripted (segmented, truncated, silent, ...).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tesslink::test {

struct ScriptedReply {
  std::vector<std::string> segments;  // sent one after the other, each with its own send()
  bool staySilent = false;            // then keep the connection open until the client closes
};

class ScriptedServer {
 public:
  // Listens on port 6718 unless another port is given.
  explicit ScriptedServer(uint16_t port = 6718);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  const std::string& Address() const { return m_address; }
  const char* Host() const { return m_address.c_str(); }

  // The reply for every following connection.
  void SetReply(ScriptedReply reply);
  // A well-formed reply carrying body.
  void SetReplyBody(std::string_view body);
  // Well-formed replies for the following connections, one each in order; the last one then
  // answers every further connection.
  void QueueReplyBodies(const std::vector<std::string>& bodies);

  // The requests received so far, one per connection, in order.
  std::vector<std::string> Requests() const;
  std::string LastRequest() const;
  size_t ConnectionCount() const;
  // Blocks until count connections have been handled (for clients that send nothing and wait
  // for nothing).
  void WaitForConnections(size_t count) const;

 private:
  void Serve();
  void HandleConnection(int fd);

  std::string m_address;
  int m_listenFd = -1;
  int m_stopFd = -1;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_handled;
  ScriptedReply m_reply;
  std::vector<ScriptedReply> m_queue;  // consumed front first, before m_reply
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

// Little-endian i32 bytes.
std::string Le32(int32_t value);
// The i32 at offset of bytes.
int32_t ReadLe32(std::string_view bytes, size_t offset);
// `text` as a fixed-size record field: cut or padded with NUL bytes to `size`.
std::string Field(std::string text, size_t size);
// A reply: header (0, 12 + body size, 0) then body.
std::string ReplyBytes(std::string_view body);
// A reply header announcing length, without a body.
std::string ReplyHeaderBytes(int32_t length);

// A random address in 127.0.0.0/8 outside 127.0.0.x; the seed is printed once per process
// (QELDA_TEST_SEED chooses it).
std::string RandomLoopbackAddress();

}  // namespace tesslink::test
