// The language conversion of the component: GB2312 texts to Big5 and back, in place, with the
// length kept (every converted pair stays two bytes).
#pragma once

#include <span>

namespace pelloq {

// Replaces each GB2312 pair (lead 0xA1..0xF7, trail 0xA1..0xFE) by the Big5 code of its
// traditional form. A lone high byte steps one byte, anything else two, as the pages expect.
void GbToBig5(std::span<char> text);

// Replaces each Big5 pair (lead 0xA1..0xFE, trail 0x40..0x7E or 0xA1..0xFE) by the GB2312 code
// of its simplified form; same stepping as GbToBig5.
void Big5ToGb(std::span<char> text);

}  // namespace pelloq
