// Reading a reply body: bounded reads that never leave the body, and the result kinds.
#include "tesslink/reply.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "tesslink/wire_format.h"

namespace tesslink {

Reply::Reply(int32_t code, std::unique_ptr<std::byte[]> body, size_t size)
    : m_code(code), m_body(std::move(body)), m_size(size) {}

// Failure codes are negative so that IsOk, which tests for 0, can never mistake one for a received
// reply.
Reply Reply::Failure(int32_t code) {
  assert(code < 0);
  return Reply(code, nullptr, 0);
}

Reply Reply::Received(std::unique_ptr<std::byte[]> body, size_t size) {
  return Reply(0, std::move(body), size);
}

int32_t Reply::Result() const { return IsOk() ? static_cast<int32_t>(m_size) : m_code; }

int32_t Reply::WordAt(size_t offset) const {
  // Zero-initialised so that a word running past the body reads as zeros there: with a 2-byte
  // body, WordAt(0) holds those two bytes and two zero bytes.
  std::byte word[4] = {};
  CopyTo(offset, word, sizeof word);
  return ReadI32Le(word);
}

uint8_t Reply::ByteAt(size_t offset) const {
  return offset < m_size ? static_cast<uint8_t>(m_body[offset]) : 0;
}

void Reply::CopyTo(size_t offset, void* out, size_t size) const {
  // An offset at or past the end yields 0 available bytes, so nothing is read from the body and
  // the whole output is zero-filled.
  const size_t available = offset < m_size ? std::min(size, m_size - offset) : 0;
  if (available > 0) std::memcpy(out, m_body.get() + offset, available);
  if (available < size) std::memset(static_cast<std::byte*>(out) + available, 0, size - available);
}

int32_t StatusResult(const Reply& reply) {
  return reply.HasBody() ? reply.WordAt(0) : kGenericFailure;
}

int32_t CountResult(const Reply& reply) { return reply.HasBody() ? reply.WordAt(0) : 0; }

uint8_t FlagResult(const Reply& reply) { return reply.HasBody() ? reply.ByteAt(0) : 0; }

int32_t StatusOrCodeResult(const Reply& reply) {
  // Differs from StatusResult only on a failed exchange, where it passes on the negative transport
  // code instead of -1.
  if (!reply.IsOk()) return reply.Result();
  return reply.HasBody() ? reply.WordAt(0) : kGenericFailure;
}

}  // namespace tesslink
