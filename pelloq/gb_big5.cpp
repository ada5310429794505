// Table-driven GB2312<->Big5 conversion over byte texts.
#include "pelloq/gb_big5.h"

#include <cstddef>
#include <cstdint>

#include "pelloq/gb_big5_tables.h"

namespace pelloq {
namespace {

bool IsGbLead(uint8_t byte) { return byte >= 0xA1 && byte <= 0xF7; }
bool IsGbTrail(uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }
bool IsBig5Lead(uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }
bool IsBig5Trail(uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE);
}

// Walks the text as the component always has: a qualifying pair is replaced and skipped, a pair
// in which only one byte qualifies moves on by one, and a pair in which neither does by two. The
// byte after the last one counts as the terminator.
void ConvertPairs(std::span<char> text, bool (*isLead)(uint8_t), bool (*isTrail)(uint8_t),
                  uint16_t (*lookup)(uint8_t, uint8_t)) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const auto trail = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : uint8_t{0};
    const bool leadQualifies = isLead(lead);
    const bool trailQualifies = isTrail(trail);
    if (leadQualifies && trailQualifies) {
      // A qualifying trail is never the terminator, so i + 1 is inside the text.
      const uint16_t code = lookup(lead, trail);
      text[i] = static_cast<char>(code >> 8);
      text[i + 1] = static_cast<char>(code & 0xFF);
      i += 2;
    } else if (leadQualifies || trailQualifies) {
      i += 1;
    } else {
      i += 2;
    }
  }
}

uint16_t GbCell(uint8_t lead, uint8_t trail) { return kGbToBig5Table[lead - 0xA1][trail - 0xA1]; }

uint16_t Big5Cell(uint8_t lead, uint8_t trail) {
  const int column = trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63;
  return kBig5ToGbTable[lead - 0xA1][column];
}

}  // namespace

void GbToBig5(std::span<char> text) { ConvertPairs(text, IsGbLead, IsGbTrail, GbCell); }

void Big5ToGb(std::span<char> text) { ConvertPairs(text, IsBig5Lead, IsBig5Trail, Big5Cell); }

}  // namespace pelloq
