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

// The next bits of the stream from bit 63 down, `count` (0..63) of them valid: bit 0 is never
// one of them, so a walk may mark it. The bits below the valid ones are the stream's following
// bits or zeros, never anything else. The decoder keeps this in registers and hands it to the
// reader only to top it up.
struct BitBuffer {
  uint64_t bits = 0;
  int count = 0;

  // Takes `n` (0..63, at most count) bits off the top.
  void Drop(int n) {
    assert(n >= 0 && n < 64 && n <= count);
    bits <<= n;
    count -= n;
  }
};

class BitReader {
 public:
  explicit BitReader(LzhufSource& source) : m_source(source) {}

  // The next whole byte, before any bits are taken.
  uint8_t TakeByte() {
    while (m_position >= m_piece.size())
      if (!NextPiece()) return 0;
    return static_cast<uint8_t>(m_piece[m_position++]);
  }

  // Tops up `in` to 56..63 valid bits.
  BitBuffer Refill(BitBuffer in) {
    if (m_position + 8 <= m_piece.size()) [[likely]] {
      // A whole word: the bits below the valid ones are the stream's next bits, so OR-ing them
      // in again later changes nothing.
      uint64_t word;
      std::memcpy(&word, m_piece.data() + m_position, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      in.bits |= word >> in.count;
      const int bytes = (63 - in.count) / 8;
      m_position += static_cast<size_t>(bytes);
      in.count += 8 * bytes;
      return in;
    }
    return RefillByBytes(in);
  }

 private:
  // Near the end of a piece: byte by byte, across to the next pieces, zeros after the last.
  [[gnu::noinline]] BitBuffer RefillByBytes(BitBuffer in) {
    while (in.count < 56) {
      uint64_t next = 0;
      while (m_position >= m_piece.size() && NextPiece()) {
      }
      if (m_position < m_piece.size()) next = static_cast<uint8_t>(m_piece[m_position++]);
      in.bits |= next << (56 - in.count);
      in.count += 8;
    }
    return in;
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
};

}  // namespace pkg::lzhuf
