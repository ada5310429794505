// Packs code words into bytes, most significant bit first; the last byte is padded with zeros.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pkg::lzhuf {

class BitWriter {
 public:
  // out must be large enough for every bit that will be put (the encoder sizes it up front).
  explicit BitWriter(std::span<std::byte> out) : m_out(out) {}

  // Sends the `length` leading bits (1..16) of `code`, whose first bit is bit 15; the bits below
  // them must be zero.
  void Put(int length, uint16_t code) {
    assert(length >= 1 && length <= 16);
    assert((static_cast<uint16_t>(code << length)) == 0);
    m_bits |= static_cast<uint64_t>(code) << (48 - m_pending);
    m_pending += length;
    if (m_pending >= 32) {
      WriteBytes(4);
      m_bits <<= 32;
      m_pending -= 32;
    }
  }

  // Writes the pending bits, padded with zero bits to a whole byte.
  void Flush() {
    WriteBytes((m_pending + 7) / 8);
    m_bits = 0;
    m_pending = 0;
  }

  size_t BytesWritten() const { return m_written; }

 private:
  void WriteBytes(int count) {
    assert(m_written + count <= m_out.size());
    for (int k = 0; k < count; ++k)
      m_out[m_written++] = static_cast<std::byte>(m_bits >> (56 - 8 * k));
  }

  std::span<std::byte> m_out;
  size_t m_written = 0;
  uint64_t m_bits = 0;  // pending bits from bit 63 down
  int m_pending = 0;    // 0..31 between calls
};

}  // namespace pkg::lzhuf
