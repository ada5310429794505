// Building the packages of a list file: records of three lines (source, package, entry name).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pkg {

// The next line of text at or after position: its text (without the line break, fewer than 1024
// bytes) and the position after it. A line ends with CR LF or LF. No line: nullopt.
struct ListLine {
  std::string_view text;
  size_t next = 0;
};
std::optional<ListLine> NextLine(std::string_view text, size_t position);

inline constexpr std::string_view kBatPackOperation = "PKG_BatPack";

// PKG_BatPack after its arguments are checked: see pkg.h. Does not clear the last error.
bool BatchPack(const std::string& listPath, bool relativeNames);

}  // namespace pkg
