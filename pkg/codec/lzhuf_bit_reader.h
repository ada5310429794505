// Reads code bits most significant bit first from a stream handed over in pieces; bytes past the
// end of the stream read as zero.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "pkg/codec/lzhuf_codec.h"

namespace pkg::lzhuf {

class BitReader {
 public:
  explicit BitReader(LzhufSource& source) : m_source(source) {}

  // The next whole byte, before any bits are taken.
  uint8_t TakeByte() {
    assert(m_count == 0);
    while (m_position >= m_piece.size())
      if (!NextPiece()) return 0;
    return static_cast<uint8_t>(m_piece[m_position++]);
  }

  // Makes at least 57 bits available.
  void Refill() {
    if (m_position + 8 <= m_piece.size()) [[likely]] {
      // Whole words: the bits below the counted ones are the stream's next bits, so OR-ing them
      // in again later changes nothing.
      uint64_t word;
      std::memcpy(&word, m_piece.data() + m_position, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      m_bits |= word >> m_count;
      const int bytes = (63 - m_count) / 8;
      m_position += bytes;
      m_count += 8 * bytes;
      return;
    }
    RefillByBytes();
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
  // Near the end of a piece: byte by byte, across to the next pieces, zeros after the last.
  [[gnu::noinline]] void RefillByBytes() {
    while (m_count <= 56) {
      uint64_t next = 0;
      while (m_position >= m_piece.size() && NextPiece()) {
      }
      if (m_position < m_piece.size()) next = static_cast<uint8_t>(m_piece[m_position++]);
      m_bits |= next << (56 - m_count);
      m_count += 8;
    }
  }

  bool NextPiece() {
    if (m_ended) return false;
    m_piece = m_source.Next();
    m_position = 0;
    m_ended = m_piece.empty();
    return !m_ended;
  }

  LzhufSource& m_source;
  std::span<const std::byte> m_piece;  // the piece being read
  bool m_ended = false;                // the source has no more pieces
  size_t m_position = 0;
  uint64_t m_bits = 0;  // the next bits from bit 63 down
  int m_count = 0;      // how many of them are counted
};

}  // namespace pkg::lzhuf
