// Request layout: header, fixed fields, then the variable parts directly after them.
#include "tesslink/request_builder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "tesslink/wire_format.h"

namespace tesslink {

namespace {
// Room reserved up front: the fixed bodies (text[256] fields, records, field-number lists of
// ordinary length) then grow without moving.
constexpr size_t kUsualBodySize = 512;
}  // namespace

RequestBuilder::RequestBuilder(const RequestSpec& spec, int32_t link, size_t bodySizeHint)
    : m_spec(spec) {
  m_bytes.reserve(kHeaderSize + std::max(bodySizeHint, kUsualBodySize));
  m_bytes.resize(kHeaderSize);
  WriteI32Le(m_bytes.data(), spec.code);
  WriteI32Le(m_bytes.data() + 8, link);
  UpdateLength();
}

RequestBuilder& RequestBuilder::AddI32(int32_t value) {
  const size_t at = m_bytes.size();
  m_bytes.resize(at + 4);
  WriteI32Le(m_bytes.data() + at, value);
  UpdateLength();
  return *this;
}

RequestBuilder& RequestBuilder::AddText(const char* text, size_t fieldSize) {
  const size_t at = m_bytes.size();
  m_bytes.resize(at + fieldSize);  // value-initialised: the field is zero-filled
  const size_t length = BoundedLength(text, fieldSize);
  if (length > 0) std::memcpy(m_bytes.data() + at, text, length);
  UpdateLength();
  return *this;
}

RequestBuilder& RequestBuilder::AddBytes(const void* data, size_t size) {
  if (size == 0) return *this;
  assert(data != nullptr);
  const size_t at = m_bytes.size();
  m_bytes.resize(at + size);
  std::memcpy(m_bytes.data() + at, data, size);
  UpdateLength();
  return *this;
}

void RequestBuilder::UpdateLength() {
  // Callers bound every variable part, so a request always fits its i32 length field.
  assert(m_bytes.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  WriteI32Le(m_bytes.data() + 4, static_cast<int32_t>(m_bytes.size()));
}

size_t BoundedLength(const char* text, size_t limit) {
  return text == nullptr ? 0 : strnlen(text, limit);
}

}  // namespace tesslink
