// Reads HTTP/1.x requests from the bytes of one connection as they arrive, with a bound on every
// part: the request line, each header line, the header block, and the body whether it comes with
// a length or in chunks. A complete request comes out rewritten with a plain Content-Length and
// its decoded body, so whatever parses it next reads a finite, already checked text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace materialserver {

struct HttpRequestLimits {
  size_t requestLineBytes = 8192;
  size_t headerLineBytes = 8192;
  size_t headerBlockBytes = 32768;  // the request line and all header lines
  size_t headerCount = 100;
  size_t bodyBytes = 64 * 1024;  // after chunks are decoded
};

// A request refused before it was complete: the status and a short text for the client.
struct HttpRefusal {
  int status = 0;
  std::string reason;  // "Bad Request", ...
  std::string text;    // the body, one line
};

class HttpRequestReader {
 public:
  enum class State { kNeedMore, kComplete, kRefused };

  explicit HttpRequestReader(HttpRequestLimits limits = {}) : m_limits(limits) {}

  // Takes the next bytes from the connection and reads as far as they go.
  State Feed(std::string_view bytes);
  // After kComplete: starts on the next request with the bytes that came after the last one.
  State Next();
  State Current() const { return m_state; }

  // The complete request: request line, headers without framing ones, "Content-Length", body.
  const std::string& Request() const { return m_request; }
  std::string TakeRequest() { return std::move(m_request); }
  const HttpRefusal& Refusal() const { return m_refusal; }
  // True once a byte of the current request has come (a blank line before it counts as nothing).
  bool HasStarted() const { return m_started; }
  // True once, when the header asked to be told to go on before sending its body.
  bool TakeContinue();
  // Bytes held: the raw ones not read yet and the request as built so far.
  size_t HeldBytes() const { return m_raw.size() - m_pos + m_request.size() + m_body.size(); }

 private:
  enum class Part { kHead, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailer };

  State Advance();
  // The next line of the raw bytes without its end, or false when it has not ended yet.
  bool TakeLine(std::string_view& line);
  State HeadLine(std::string_view line);
  State EndOfHead();
  State ChunkSize(std::string_view line);
  State Refuse(int status, const char* reason, std::string text);
  State Complete();

  HttpRequestLimits m_limits;
  State m_state = State::kNeedMore;
  Part m_part = Part::kHead;
  std::string m_raw;  // bytes received; those before m_pos are read
  size_t m_pos = 0;
  std::string m_request;
  std::string m_body;
  HttpRefusal m_refusal;
  bool m_started = false;
  bool m_sawRequestLine = false;
  bool m_continue = false;
  bool m_chunked = false;
  bool m_hasLength = false;
  std::string m_method;
  size_t m_headBytes = 0;
  size_t m_framingBytes = 0;  // chunk-size lines and chunk ends
  size_t m_headers = 0;
  size_t m_remaining = 0;  // body or chunk bytes still to come
};

}  // namespace materialserver
