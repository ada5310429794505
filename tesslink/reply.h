// The outcome of one exchange and the result kinds that exports derive from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tesslink {

// Results of the exchange itself; the server's own codes never collide with them.
inline constexpr int32_t kGenericFailure = -1;
inline constexpr int32_t kStartupFailed = -10;  // kept for callers; POSIX sockets need no start-up
inline constexpr int32_t kSocketFailed = -11;
inline constexpr int32_t kConnectFailed = -12;
inline constexpr int32_t kSendFailed = -13;
inline constexpr int32_t kWaitFailed = -14;
inline constexpr int32_t kNoUsableReply = -15;

// Either a received reply body (possibly empty) or a transport code.
class Reply {
 public:
  static Reply Failure(int32_t code);
  static Reply Received(std::unique_ptr<std::byte[]> body, size_t size);

  // The body length when the exchange succeeded, else the (negative) transport code.
  int32_t Result() const;
  bool IsOk() const { return m_code == 0; }
  bool HasBody() const { return IsOk() && m_size > 0; }
  std::span<const std::byte> Body() const { return {m_body.get(), m_size}; }

  // Reads and copies treat bytes past the end of the body as zeros, the way the body's
  // terminating zero byte would.
  int32_t WordAt(size_t offset) const;
  uint8_t ByteAt(size_t offset) const;
  void CopyTo(size_t offset, void* out, size_t size) const;

 private:
  Reply(int32_t code, std::unique_ptr<std::byte[]> body, size_t size);

  int32_t m_code;
  std::unique_ptr<std::byte[]> m_body;
  size_t m_size;
};

// status: the result word, -1 on failure or for an empty body.
int32_t StatusResult(const Reply& reply);
// count: the result word, 0 on failure or for an empty body.
int32_t CountResult(const Reply& reply);
// flag: the first body byte, 0 on failure or for an empty body.
uint8_t FlagResult(const Reply& reply);
// status or code: the result word, the transport code on failure, -1 for an empty body.
int32_t StatusOrCodeResult(const Reply& reply);

}  // namespace tesslink
