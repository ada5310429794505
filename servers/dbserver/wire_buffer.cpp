// Bounded reading of request bodies and building of replies.
#include "servers/dbserver/wire_buffer.h"

#include <stdexcept>

#include "platform/core/code_page.h"

namespace dbserver {
namespace {

// Builds the value little-endian: byte 3 is shifted in first, so p[0] ends lowest; bytes 01 00 00
// 00 give 1.
int32_t LoadI32(const char* p) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<int32_t>(value);
}

// Emits the low byte first, the inverse of LoadI32.
void StoreI32(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

}  // namespace

bool DecodeRequestHeader(std::string_view bytes, int32_t& code, size_t& totalLength,
                         int32_t& link) {
  // Too few bytes for a header: nothing is written to the outputs.
  if (bytes.size() < kHeaderSize) return false;
  code = LoadI32(bytes.data());
  const int32_t length = LoadI32(bytes.data() + 4);
  link = LoadI32(bytes.data() + 8);
  // The signed length is checked before the size_t cast, so a negative word is rejected rather
  // than becoming a huge size.
  if (length < static_cast<int32_t>(kHeaderSize) ||
      static_cast<size_t>(length) > kMaxRequestBytes) {
    return false;
  }
  totalLength = static_cast<size_t>(length);
  return true;
}

int32_t WireReader::I32() {
  // A short read marks failure and jumps to the end, so every later read also fails and yields
  // zero, letting handlers check Ok() once.
  if (Remaining() < 4) {
    m_ok = false;
    m_pos = m_body.size();
    return 0;
  }
  const int32_t value = LoadI32(m_body.data() + m_pos);
  m_pos += 4;
  return value;
}

std::string WireReader::Text(size_t size) {
  const std::string_view field = Bytes(size);
  // With no zero byte, find gives npos and substr keeps the whole field.
  const size_t zero = field.find('\0');
  return std::string(field.substr(0, zero));
}

std::string_view WireReader::Bytes(size_t size) {
  if (Remaining() < size) {
    m_ok = false;
    m_pos = m_body.size();
    return {};
  }
  const std::string_view out = m_body.substr(m_pos, size);
  m_pos += size;
  return out;
}

WireWriter& WireWriter::I32(int32_t value) {
  StoreI32(m_body, value);
  return *this;
}

WireWriter& WireWriter::Text(std::string_view text, size_t size) {
  // "abc" with size 8 gives abc plus five zero bytes; a longer text is cut to exactly size.
  const size_t kept = text.size() < size ? text.size() : size;
  m_body.append(text.substr(0, kept));
  m_body.append(size - kept, '\0');
  return *this;
}

WireWriter& WireWriter::Bytes(std::string_view bytes) {
  m_body.append(bytes);
  return *this;
}

std::string EncodeFrame(int32_t code, int32_t link, std::string_view body) {
  std::string out;
  out.reserve(kHeaderSize + body.size());
  StoreI32(out, code);
  // The length word counts the header too: a 20-byte body announces 32.
  StoreI32(out, static_cast<int32_t>(kHeaderSize + body.size()));
  StoreI32(out, link);
  out.append(body);
  return out;
}

std::string ToGb2312(std::string_view utf8) {
  std::optional<std::string> gb = platform::ConvertText(utf8, "UTF-8", "GB2312");
  if (!gb) throw std::invalid_argument("text not representable in GB2312");
  return *gb;
}

}  // namespace dbserver
