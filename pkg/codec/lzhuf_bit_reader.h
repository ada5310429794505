// Reads code bits most significant bit first; bytes past the end of the input read as zero.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pkg::lzhuf {

class BitReader {
 public:
  explicit BitReader(std::span<const std::byte> in) : m_in(in) { Refill(); }

  // Makes at least 57 bits available.
  void Refill() {
    if (m_position + 8 <= m_in.size()) {
      // Whole words: the bits below the counted ones are the stream's next bits, so OR-ing them
      // in again later changes nothing.
      uint64_t word = 0;
      for (int k = 0; k < 8; ++k)
        word = (word << 8) | static_cast<uint8_t>(m_in[m_position + k]);
      m_bits |= word >> m_count;
      const int bytes = (63 - m_count) / 8;
      m_position += bytes;
      m_count += 8 * bytes;
      return;
    }
    while (m_count <= 56) {
      const uint64_t next = m_position < m_in.size() ? static_cast<uint8_t>(m_in[m_position]) : 0;
      ++m_position;
      m_bits |= next << (56 - m_count);
      m_count += 8;
    }
  }

  // The next `count` bits (1..57), without consuming them. Needs Refill() since the last use of
  // that many bits.
  uint32_t Peek(int count) const {
    assert(count >= 1 && count <= m_count);
    return static_cast<uint32_t>(m_bits >> (64 - count));
  }
  void Skip(int count) {
    assert(count <= m_count);
    m_bits <<= count;
    m_count -= count;
  }
  int Available() const { return m_count; }

  int GetBit() {
    if (m_count == 0) Refill();
    const int bit = static_cast<int>(m_bits >> 63);
    Skip(1);
    return bit;
  }

 private:
  std::span<const std::byte> m_in;
  size_t m_position = 0;
  uint64_t m_bits = 0;  // the next bits from bit 63 down
  int m_count = 0;      // how many of them are counted
};

}  // namespace pkg::lzhuf
