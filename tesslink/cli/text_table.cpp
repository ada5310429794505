// Terminal tables.
#include "tesslink/cli/text_table.h"

#include <algorithm>
#include <cstdint>

namespace tesscli {
namespace {

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i. Input is valid
// UTF-8 (it comes from iconv or from our own literals).
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  // The lead byte gives the length: below 0x80 it is one byte, below 0xE0 two, below 0xF0 three,
  // otherwise four.
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut short by the end of text is clamped, so decoding never reads past text.size().
  length = std::min(length, text.size() - i);
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For the bytes E4 B8 AD: E4 & 0x0F = 4, then 4 << 6 | 0x38 = 0x138, then 0x138 << 6 |
  // 0x2D = 0x4E2D, which is wide.
  char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) point = point << 6 | (byte(i + k) & 0x3F);
  i += length;
  return point;
}

// Code points in these ranges take two columns. Every other code point, control and combining
// characters included, takes one.
bool IsWide(char32_t point) {
  return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
         (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
         (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
         (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x20000 && point <= 0x3FFFD);
}

std::string PadTo(const std::string& cell, size_t width) {
  // The min keeps the unsigned subtraction from wrapping: a cell as wide as width or wider gets no
  // padding.
  return cell + std::string(width - std::min(width, DisplayWidth(cell)), ' ');
}

}  // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) width += IsWide(NextCodePoint(utf8, i)) ? 2 : 1;
  return width;
}

std::string FormatTable(const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows) {
  // The header count fixes the column count. Row cells beyond it are dropped from both measuring
  // and output.
  std::vector<size_t> widths(headers.size());
  for (size_t c = 0; c < headers.size(); ++c) widths[c] = DisplayWidth(headers[c]);
  for (const auto& row : rows) {
    for (size_t c = 0; c < std::min(row.size(), widths.size()); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < widths.size(); ++c) {
      const std::string cell = c < cells.size() ? cells[c] : std::string();
      // Every column but the last is padded and followed by two spaces. The last is left unpadded,
      // so lines carry no trailing blanks. For example, headers {"id", "名称"} with one row {"7",
      // "书"} give widths {2, 4} and the lines "id  名称", "--  ----" and "7   书".
      text += c + 1 < widths.size() ? PadTo(cell, widths[c]) + "  " : cell;
    }
    return text + "\n";
  };
  std::string table = line(headers);
  std::vector<std::string> rule;
  for (const size_t width : widths) rule.push_back(std::string(width, '-'));
  table += line(rule);
  for (const auto& row : rows) table += line(row);
  return table;
}

}  // namespace tesscli
