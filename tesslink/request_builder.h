// Lays out one request in one contiguous buffer: the 12-byte header, then the body's fields in
// the order they are added. The header's length field always covers everything added so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tesslink/request_table.h"

namespace tesslink {

class RequestBuilder {
 public:
  RequestBuilder(const RequestSpec& spec, int32_t link, size_t bodySizeHint = 0);

  RequestBuilder& AddI32(int32_t value);
  // A text field of fieldSize bytes: the text's bytes cut to the field, then zeros. NULL is empty.
  RequestBuilder& AddText(const char* text, size_t fieldSize);
  RequestBuilder& AddBytes(const void* data, size_t size);

  const RequestSpec& Spec() const { return m_spec; }
  std::span<const std::byte> Bytes() const { return m_bytes; }

 private:
  void UpdateLength();

  RequestSpec m_spec;
  std::vector<std::byte> m_bytes;
};

// The length of text, counting at most limit bytes; 0 for NULL.
size_t BoundedLength(const char* text, size_t limit);

}  // namespace tesslink
