// Packs code words into bytes, most significant bit first.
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

  // Sends the `length` leading bits (1..16) of `code`, whose first bit is bit 15.
  void Put(int length, uint16_t code) {
    assert(length >= 1 && length <= 16);
    m_accumulator = static_cast<uint16_t>(m_accumulator | (code >> m_pending));
    m_pending += length;
    if (m_pending >= 8) {
      WriteByte(m_accumulator >> 8);
      m_pending -= 8;
      if (m_pending >= 8) {
        WriteByte(m_accumulator & 0xFF);
        m_pending -= 8;
        m_accumulator = static_cast<uint16_t>(code << (length - m_pending));
      } else {
        m_accumulator = static_cast<uint16_t>(m_accumulator << 8);
      }
    }
  }

  // Writes the pending bits, padded with zero bits to a whole byte.
  void Flush() {
    if (m_pending != 0) WriteByte(m_accumulator >> 8);
    m_pending = 0;
    m_accumulator = 0;
  }

  size_t BytesWritten() const { return m_written; }

 private:
  void WriteByte(unsigned value) {
    assert(m_written < m_out.size());
    m_out[m_written++] = static_cast<std::byte>(value);
  }

  std::span<std::byte> m_out;
  size_t m_written = 0;
  uint16_t m_accumulator = 0;
  int m_pending = 0;  // bits in the accumulator not yet written, 0..7 between calls
};

}  // namespace pkg::lzhuf
