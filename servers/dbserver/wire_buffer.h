// Bounded reading of request bodies and building of replies: the only code that turns protocol
// bytes into values and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dbserver {

inline constexpr size_t kHeaderSize = 12;
// The text[256] field that carries a table, library, view, user, database or log file name, or a
// library's path.
inline constexpr size_t kNameFieldSize = 256;
// Largest request accepted. The biggest the client builds are CreateDatabase with 256 fields
// (56 000 bytes) and record data; anything longer closes the connection unread.
inline constexpr size_t kMaxRequestBytes = 1 << 20;

struct RequestFrame {
  int32_t code = 0;
  int32_t link = 0;
  std::string_view body;
};

// Reads the 12-byte header at the front of `bytes`: code and link, and the total length it
// announces. Returns false when the length is outside [12, kMaxRequestBytes].
bool DecodeRequestHeader(std::string_view bytes, int32_t& code, size_t& totalLength, int32_t& link);

// Reads fixed fields of a request body (or, in tests, of a reply). Reading past the end sets a
// failure flag and yields zeros, so a handler reads all its fields and checks Ok() once.
class WireReader {
 public:
  explicit WireReader(std::string_view body) : m_body(body) {}
  WireReader(std::string&&) = delete;  // would read a string gone at the end of the statement

  int32_t I32();
  // A text[size] field: its bytes up to the first zero byte, or all `size` bytes.
  std::string Text(size_t size);
  std::string_view Bytes(size_t size);
  // A packed record, byte for byte; all zeros when the body is too short.
  template <typename T>
  T Record() {
    T record{};
    const std::string_view bytes = Bytes(sizeof record);
    if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
    return record;
  }
  size_t Remaining() const { return m_body.size() - m_pos; }
  bool Ok() const { return m_ok; }
  // True when every byte was read and nothing was missing.
  bool AtEnd() const { return m_ok && m_pos == m_body.size(); }

 private:
  std::string_view m_body;
  size_t m_pos = 0;
  bool m_ok = true;
};

// Builds a reply body (or, in tests, a request body).
class WireWriter {
 public:
  WireWriter& I32(int32_t value);
  // A text[size] field: the text cut to `size` bytes, zero-padded.
  WireWriter& Text(std::string_view text, size_t size);
  WireWriter& Bytes(std::string_view bytes);
  // A packed record, byte for byte.
  template <typename T>
  WireWriter& Record(const T& record) {
    return Bytes(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
  }
  std::string& Body() { return m_body; }
  const std::string& Body() const { return m_body; }

 private:
  std::string m_body;
};

// A whole frame: header (code, total length, link) and body. Replies repeat the request's code
// and link in the words the client does not read; requests have the same layout.
std::string EncodeFrame(int32_t code, int32_t link, std::string_view body);

// `utf8` as the server's texts travel: GB2312. Throws std::invalid_argument when it cannot be.
std::string ToGb2312(std::string_view utf8);

// Copies `text` into a fixed text field, cut to its size, zero-padded.
template <size_t N>
void PutText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// The text of a fixed field: up to the first zero byte, or the whole field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  const void* zero = std::memchr(field, 0, N);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : N);
}

}  // namespace dbserver
