// Reads code bits most significant bit first; bytes past the end of the input read as zero.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
      uint64_t word;
      std::memcpy(&word, m_in.data() + m_position, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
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
  // Consumes count (1..64) bits; two shifts, as shifting a 64-bit word by 64 is undefined.
  void Skip(int count) {
    assert(count >= 1 && count <= m_count);
    m_bits = (m_bits << 1) << (count - 1);
    m_count -= count;
  }
  int Available() const { return m_count; }
  // The next bits from bit 63 down, of which Available() count.
  uint64_t Bits() const { return m_bits; }

 private:
  std::span<const std::byte> m_in;
  size_t m_position = 0;
  uint64_t m_bits = 0;  // the next bits from bit 63 down
  int m_count = 0;      // how many of them are counted
};

}  // namespace pkg::lzhuf
