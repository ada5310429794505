// Plain-text tables for the terminal: columns padded to their widest cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tesscli {

// Columns a UTF-8 text takes on a terminal: East Asian wide characters take two.
size_t DisplayWidth(std::string_view utf8);

// The headers, a rule, then one line per row; a row shorter than the headers is padded.
std::string FormatTable(const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace tesscli
