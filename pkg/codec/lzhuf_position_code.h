// The fixed prefix code for the upper six bits of a match position, and the two 256-entry tables
// the decoder reads it back with.
#pragma once

#include <array>
#include <cstdint>

namespace pkg::lzhuf {

inline constexpr int kPositionLowBits = 6;  // sent as they are after the prefix code
inline constexpr int kPositionUpperValues = 64;

struct PositionCode {
  // Indexed by the upper six bits u: the code, right-aligned, and its length in bits (3..8).
  std::array<uint8_t, kPositionUpperValues> code;
  std::array<uint8_t, kPositionUpperValues> length;
  // Indexed by the next eight stream bits: the u whose code begins them, and that code's length.
  std::array<uint8_t, 256> upperOf;
  std::array<uint8_t, 256> lengthOf;
};

// Canonical code: lengths 3, 4, 5, 6, 7 and 8 bits for 1, 3, 8, 12, 24 and 16 consecutive values
// of u; codes count up in order of u, gaining a zero bit whenever the length grows.
consteval PositionCode MakePositionCode() {
  PositionCode table{};
  constexpr int kValuesPerLength[] = {1, 3, 8, 12, 24, 16};  // for lengths 3..8
  int u = 0;
  int code = 0;
  for (int length = 3; length <= 8; ++length) {
    for (int k = 0; k < kValuesPerLength[length - 3]; ++k, ++u, ++code) {
      table.code[u] = static_cast<uint8_t>(code);
      table.length[u] = static_cast<uint8_t>(length);
      const int spread = 8 - length;
      for (int v = code << spread; v < (code + 1) << spread; ++v) {
        table.upperOf[v] = static_cast<uint8_t>(u);
        table.lengthOf[v] = static_cast<uint8_t>(length);
      }
    }
    code <<= 1;
  }
  return table;
}

inline constexpr PositionCode kPositionCode = MakePositionCode();

}  // namespace pkg::lzhuf
