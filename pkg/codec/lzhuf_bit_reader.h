// Reads code bits most significant bit first; bytes past the end of the input read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pkg::lzhuf {

class BitReader {
 public:
  explicit BitReader(std::span<const std::byte> in) : m_in(in) {}

  int GetBit() {
    Fill();
    const int bit = m_buffer >> 15;
    m_buffer = static_cast<uint16_t>(m_buffer << 1);
    --m_count;
    return bit;
  }

  int Get8() {
    Fill();
    const int byte = m_buffer >> 8;
    m_buffer = static_cast<uint16_t>(m_buffer << 8);
    m_count -= 8;
    return byte;
  }

 private:
  void Fill() {
    while (m_count <= 8) {
      const unsigned next = m_position < m_in.size() ? static_cast<unsigned>(m_in[m_position]) : 0;
      ++m_position;
      m_buffer = static_cast<uint16_t>(m_buffer | (next << (8 - m_count)));
      m_count += 8;
    }
  }

  std::span<const std::byte> m_in;
  size_t m_position = 0;
  uint16_t m_buffer = 0;
  int m_count = 0;
};

}  // namespace pkg::lzhuf
