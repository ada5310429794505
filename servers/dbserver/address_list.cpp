// Parsing and matching IPv4 address lists.
#include "servers/dbserver/address_list.h"

#include <charconv>

namespace dbserver {
namespace {

// One octet: 1 to 3 digits, 0..255; "*" when `allowStar`, reported through `star`.
bool ParseOctet(std::string_view text, bool allowStar, uint32_t& value, bool& star) {
  // star is cleared first so it holds a defined value on every return. "*" is tested before the
  // length rule.
  star = false;
  if (allowStar && text == "*") {
    star = true;
    return true;
  }
  if (text.empty() || text.size() > 3) return false;
  // from_chars must consume the whole part, so "1a" fails. "256" parses but fails the <= 255 test.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value <= 255;
}

// Four octets; with `allowStar`, trailing "*" octets give the range they cover.
bool ParseDotted(std::string_view text, bool allowStar, uint32_t& first, uint32_t& last) {
  first = 0;
  last = 0;
  bool sawStar = false;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.');
    // Parts 0 to 2 must end in a dot and part 3 must not. "1.2.3" fails at the third part and
    // "1.2.3.4.5" at the fourth.
    if ((i < 3) == (dot == std::string_view::npos)) return false;
    const std::string_view part = text.substr(0, dot);
    uint32_t octet = 0;
    bool star = false;
    if (!ParseOctet(part, allowStar, octet, star)) return false;
    if (sawStar && !star) return false;  // "1.*.3.4" names no range
    sawStar = sawStar || star;
    first = (first << 8) | (star ? 0 : octet);
    last = (last << 8) | (star ? 255 : octet);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return true;
}

}  // namespace

std::string DottedAddress(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  uint32_t first = 0;
  uint32_t last = 0;
  if (!ParseDotted(text, false, first, last)) return std::nullopt;
  return first;
}

std::optional<AddressList> AddressList::Parse(std::string_view text) {
  AddressList list;
  constexpr std::string_view kSeparators = ",; \t\r\n";
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(kSeparators, pos);
    if (start == std::string_view::npos) break;
    // std::min turns npos into text.size() for the last item.
    const size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
    const std::string_view item = text.substr(start, end - start);
    pos = end;

    Range range{};
    if (const size_t slash = item.find('/'); slash != std::string_view::npos) {
      const std::optional<uint32_t> base = ParseIpv4(item.substr(0, slash));
      const std::string_view bitsText = item.substr(slash + 1);
      unsigned bits = 0;
      const auto [bitsEnd, ec] =
          std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
      if (!base || bitsText.empty() || ec != std::errc() ||
          bitsEnd != bitsText.data() + bitsText.size() || bits > 32) {
        return std::nullopt;
      }
      const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
      range = {*base & mask, (*base & mask) | ~mask};
    } else if (const size_t dash = item.find('-'); dash != std::string_view::npos) {
      const std::optional<uint32_t> first = ParseIpv4(item.substr(0, dash));
      const std::optional<uint32_t> last = ParseIpv4(item.substr(dash + 1));
      // A reversed range is refused, not swapped.
      if (!first || !last || *first > *last) return std::nullopt;
      range = {*first, *last};
    } else if (!ParseDotted(item, true, range.first, range.last)) {
      return std::nullopt;
    }
    list.m_ranges.push_back(range);
  }
  // Empty text, or text of separators only, gives an empty list rather than nullopt.
  return list;
}

bool AddressList::Contains(uint32_t address) const {
  for (const Range& range : m_ranges) {
    // A linear scan in input order; overlapping ranges do no harm.
    if (address >= range.first && address <= range.last) return true;
  }
  return false;
}

}  // namespace dbserver
