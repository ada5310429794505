// The request reader: a state machine over the raw bytes, one line or one stretch of body at a
// time, checking every bound before it keeps a byte.
#include "servers/materialserver/http/http_request_reader.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/core/ascii_case.h"

namespace materialserver {
namespace {

// A chunk-size line holds a hexadecimal number and perhaps an extension nobody here reads.
constexpr size_t kChunkLineBytes = 1024;

// Strips only spaces and tabs from both ends, so " chunked\t" becomes "chunked"; other whitespace,
// such as a carriage return, stays in the text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Letters, digits and the listed punctuation are token characters; a space, a colon and any byte
// above 127 are not.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty text is never a token, so "GET" passes while "" and "GE T" fail.
bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// The number of `digits` in base 10, or nullopt when it is not one or is above `most`
// (then `tooLarge` says so).
std::optional<size_t> ParseLength(std::string_view digits, size_t most, bool& tooLarge) {
  // Cleared first, so an empty or non-digit input leaves `tooLarge` false and returns nullopt.
  tooLarge = false;
  if (digits.empty()) return std::nullopt;
  size_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Once the value passes `most`, it stops growing, so it never exceeds most*10+9. With most
    // 100, "12345" stops at 123 and yields tooLarge; leading zeros are allowed, so "007" reads as
    // 7.
    if (value > most) continue;  // keep checking the digits, the value is too large anyway
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  tooLarge = value > most;
  return value;
}

}  // namespace

// After kComplete or kRefused, the bytes passed in are neither kept nor read; the caller must call
// Next to go on.
HttpRequestReader::State HttpRequestReader::Feed(std::string_view bytes) {
  if (m_state != State::kNeedMore) return m_state;
  if (!bytes.empty()) m_started = true;
  // Read bytes are dropped before new ones are kept, so the raw buffer holds at most one
  // unfinished line or stretch of body besides what just came.
  m_raw.erase(0, m_pos);
  m_pos = 0;
  m_raw.append(bytes);
  return Advance();
}

// The unread tail is copied before the reset clears m_raw. It is then fed again, so a pipelined
// request that came with the last one is read at once, under the same limits.
HttpRequestReader::State HttpRequestReader::Next() {
  const std::string rest = m_raw.substr(m_pos);
  *this = HttpRequestReader(m_limits);
  return Feed(rest);
}

// Returns the flag and clears it in one step, so a second call returns false.
bool HttpRequestReader::TakeContinue() { return std::exchange(m_continue, false); }

// Takes both CRLF and bare LF endings and removes one trailing CR. The view points into m_raw,
// which changes only in Feed, so every line taken within one Advance stays valid.
bool HttpRequestReader::TakeLine(std::string_view& line) {
  const size_t end = m_raw.find('\n', m_pos);
  if (end == std::string::npos) return false;
  line = std::string_view(m_raw).substr(m_pos, end - m_pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  m_pos = end + 1;
  return true;
}

// Each pass either uses some bytes and moves to another part, or returns; the loop ends when a
// part lacks bytes or the state leaves kNeedMore.
HttpRequestReader::State HttpRequestReader::Advance() {
  while (m_state == State::kNeedMore) {
    const size_t waiting = m_raw.size() - m_pos;
    std::string_view line;
    switch (m_part) {
      case Part::kHead:
      case Part::kTrailer: {
        if (!TakeLine(line)) {
          // The unfinished line already breaks its bound: no use waiting for its end.
          if (!m_sawRequestLine && waiting > m_limits.requestLineBytes)
            return Refuse(414, "URI Too Long",
                          "the request line is longer than " +
                              std::to_string(m_limits.requestLineBytes) + " bytes");
          // An unfinished line counts against the block too. With 32000 bytes counted, a 32768
          // block bound and 800 bytes still without a newline, the request is refused now rather
          // than after the line ends.
          if (waiting > m_limits.headerLineBytes ||
              m_headBytes + waiting > m_limits.headerBlockBytes)
            return Refuse(431, "Request Header Fields Too Large",
                          "the request header is too large");
          return m_state;
        }
        if (m_part == Part::kTrailer) {
          // Two bytes are counted for the line end even when it was a bare LF.
          m_headBytes += line.size() + 2;
          if (line.size() > m_limits.headerLineBytes || m_headBytes > m_limits.headerBlockBytes)
            return Refuse(431, "Request Header Fields Too Large",
                          "the request trailer is too large");
          if (line.empty()) return Complete();
          break;  // trailer fields are read and dropped
        }
        if (!m_sawRequestLine && line.empty()) {
          // Blank lines before a request are allowed, but not without end.
          m_headBytes += line.size() + 2;
          if (m_headBytes > m_limits.headerBlockBytes)
            return Refuse(400, "Bad Request", "no request line");
          break;
        }
        // The returned state is not used here; a refusal sets m_state, which ends the loop.
        HeadLine(line);
        break;
      }
      case Part::kBody:
      case Part::kChunkData: {
        // With 10 bytes waiting and 4 still owed, 4 are taken and the other 6 stay for the next
        // part.
        const size_t take = std::min(waiting, m_remaining);
        m_body.append(m_raw, m_pos, take);
        m_pos += take;
        m_remaining -= take;
        if (m_remaining > 0) return m_state;
        if (m_part == Part::kBody) return Complete();
        m_part = Part::kChunkEnd;
        break;
      }
      case Part::kChunkSize:
        if (!TakeLine(line)) {
          if (waiting > kChunkLineBytes)
            return Refuse(400, "Bad Request", "a chunk size line is too long");
          return m_state;
        }
        m_framingBytes += line.size() + 2;
        ChunkSize(line);
        break;
      case Part::kChunkEnd:
        if (!TakeLine(line)) {
          // Only "\r\n" may follow a chunk's data; more than two bytes without a newline means the
          // data ran past its stated size.
          if (waiting > 2) return Refuse(400, "Bad Request", "a chunk is longer than it said");
          return m_state;
        }
        if (!line.empty()) return Refuse(400, "Bad Request", "a chunk is longer than it said");
        // Framing includes the size lines as well. One-byte chunks ("1\r\nX\r\n") add 5 framing
        // bytes per body byte, so with a 65536 bound they are refused after about 13107 chunks.
        m_framingBytes += 2;
        // Tiny chunks would let the framing around a bounded body grow without bound.
        if (m_framingBytes > m_limits.bodyBytes)
          return Refuse(400, "Bad Request", "the chunks are too small");
        m_part = Part::kChunkSize;
        break;
    }
  }
  return m_state;
}

HttpRequestReader::State HttpRequestReader::HeadLine(std::string_view line) {
  m_headBytes += line.size() + 2;
  if (!m_sawRequestLine) {
    m_sawRequestLine = true;
    if (line.size() > m_limits.requestLineBytes)
      return Refuse(414, "URI Too Long",
                    "the request line is longer than " + std::to_string(m_limits.requestLineBytes) +
                        " bytes");
    // The method must be a token and the last word exactly HTTP/1.1 or HTTP/1.0. Whatever lies
    // between the first and last space is kept as the target unchecked, and a line with a single
    // space is refused.
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    const std::string_view version = line.substr(last + 1);
    if (first == std::string_view::npos || first == last || !IsToken(line.substr(0, first)) ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
      return Refuse(400, "Bad Request", "the request line is not HTTP/1.x");
    m_method = line.substr(0, first);
    m_request.append(line).append("\r\n");
    return m_state;
  }
  if (line.empty()) return EndOfHead();
  if (line.size() > m_limits.headerLineBytes || m_headBytes > m_limits.headerBlockBytes ||
      ++m_headers > m_limits.headerCount)
    return Refuse(431, "Request Header Fields Too Large", "the request header is too large");
  const size_t colon = line.find(':');
  // A line folded onto the one before, or a name with blanks, can be read two ways.
  if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
    return Refuse(400, "Bad Request", "a header line is malformed");
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = Trim(line.substr(colon + 1));
  // Content-Length is not copied into m_request; Complete writes its own from the decoded body.
  if (platform::EqualsIgnoringAsciiCase(name, "Content-Length")) {
    bool tooLarge = false;
    const std::optional<size_t> length = ParseLength(value, m_limits.bodyBytes, tooLarge);
    if (tooLarge)
      return Refuse(
          413, "Payload Too Large",
          "the request body is larger than " + std::to_string(m_limits.bodyBytes) + " bytes");
    // A repeated Content-Length passes only with the same number as the first (held in
    // m_remaining): "5" then "5" is kept, "5" then "6" is refused.
    if (!length || (m_hasLength && *length != m_remaining))
      return Refuse(400, "Bad Request", "the Content-Length is not one number");
    m_hasLength = true;
    m_remaining = *length;
    return m_state;
  }
  if (platform::EqualsIgnoringAsciiCase(name, "Transfer-Encoding")) {
    // The whole value must be "chunked", so "gzip, chunked" gets 501.
    if (!platform::EqualsIgnoringAsciiCase(value, "chunked"))
      return Refuse(501, "Not Implemented", "only the chunked transfer coding is understood");
    if (m_chunked) return Refuse(400, "Bad Request", "the body is chunked twice");
    m_chunked = true;
    return m_state;
  }
  if (platform::EqualsIgnoringAsciiCase(name, "Expect")) {
    if (!platform::EqualsIgnoringAsciiCase(value, "100-continue"))
      return Refuse(417, "Expectation Failed", "only 100-continue is understood");
    m_continue = true;
    return m_state;
  }
  // Every header not used for framing or Expect is passed on unchanged.
  m_request.append(line).append("\r\n");
  return m_state;
}

HttpRequestReader::State HttpRequestReader::EndOfHead() {
  // Both framings at once is how one request is smuggled inside another.
  if (m_chunked && m_hasLength)
    return Refuse(400, "Bad Request", "the body has both a length and chunks");
  // The method compare is case-sensitive. A GET without Content-Length or chunks simply has no
  // body.
  const bool needsLength = m_method == "POST" || m_method == "PUT" || m_method == "PATCH";
  if (!m_chunked && !m_hasLength && needsLength)
    return Refuse(411, "Length Required", "the request body needs a Content-Length");
  const bool hasBody = m_chunked || m_remaining > 0;
  // A 100-continue request is kept only when a body is to come.
  m_continue = m_continue && hasBody;
  if (m_chunked) {
    m_part = Part::kChunkSize;
    return m_state;
  }
  if (m_remaining == 0) return Complete();
  m_part = Part::kBody;
  return m_state;
}

HttpRequestReader::State HttpRequestReader::ChunkSize(std::string_view line) {
  const std::string_view digits = Trim(line.substr(0, line.find(';')));
  // More than 16 hexadecimal digits are refused before any arithmetic is done.
  if (digits.empty() || digits.size() > 16)
    return Refuse(400, "Bad Request", "a chunk size is malformed");
  size_t size = 0;
  for (const char c : digits) {
    const char lower = static_cast<char>(c | 0x20);
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(lower >= 'a' && lower <= 'f'))
      return Refuse(400, "Bad Request", "a chunk size is malformed");
    size = size * 16 + static_cast<size_t>(digit ? c - '0' : lower - 'a' + 10);
    // Accumulation stops once the size passes the bound; the check below then refuses it. With
    // 65536, "10001" gives 65537, which yields 413.
    if (size > m_limits.bodyBytes) break;
  }
  // The bound covers the whole decoded body, so chunks already taken count too.
  if (m_body.size() + size > m_limits.bodyBytes)
    return Refuse(
        413, "Payload Too Large",
        "the request body is larger than " + std::to_string(m_limits.bodyBytes) + " bytes");
  if (size == 0) {
    m_part = Part::kTrailer;
    return m_state;
  }
  m_remaining = size;
  m_part = Part::kChunkData;
  return m_state;
}

// The partial request and body are dropped, and the continue flag is cleared, so a refused request
// yields nothing to run and no 100 Continue.
HttpRequestReader::State HttpRequestReader::Refuse(int status, const char* reason,
                                                   std::string text) {
  m_refusal = {status, reason, std::move(text)};
  m_continue = false;
  m_request.clear();
  m_body.clear();
  return m_state = State::kRefused;
}

HttpRequestReader::State HttpRequestReader::Complete() {
  // Every kept head line ends with CRLF, so this line plus the blank one closes the head; a
  // request without a body gets "Content-Length: 0".
  m_request.append("Content-Length: ").append(std::to_string(m_body.size())).append("\r\n\r\n");
  m_request.append(m_body);
  m_body = std::string();
  return m_state = State::kComplete;
}

}  // namespace materialserver
