// The two code tables of the language conversion, generated into gb_big5_tables.cpp by
// tools/gb_big5_tables. Each entry is a two-byte code, lead byte in the high half.
#pragma once

#include <cstdint>

namespace pelloq {

// GB2312 lead 0xA1..0xF7 (row = lead - 0xA1), trail 0xA1..0xFE (column = trail - 0xA1): the Big5
// code of the character's traditional form, or 0xA140 (Big5 ideographic space) when there is none.
inline constexpr int kGbToBig5Rows = 87;
inline constexpr int kGbToBig5Columns = 94;
extern const uint16_t kGbToBig5Table[kGbToBig5Rows][kGbToBig5Columns];

// Big5 lead 0xA1..0xFE (row = lead - 0xA1), trail 0x40..0x7E (columns 0..62) and 0xA1..0xFE
// (columns 63..156): the GB2312 code of the simplified form, or 0xA1A1 when there is none.
inline constexpr int kBig5ToGbRows = 94;
inline constexpr int kBig5ToGbColumns = 157;
extern const uint16_t kBig5ToGbTable[kBig5ToGbRows][kBig5ToGbColumns];

}  // namespace pelloq
