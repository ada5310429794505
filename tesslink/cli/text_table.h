// Plain-text tables for the terminal: columns padded to their widest cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tesscli {

// Columns a UTF-8 text takes on a terminal: East Asian wide characters take two.
size_t DisplayWidth(std::string_view utf8);

// A server's text made safe and readable for the terminal: decoded from the ANSI code page to
// UTF-8 (undecodable bytes become '?'), a tab becomes a space and other control characters
// become '?', so no text can steer the terminal.
std::string TerminalText(std::string_view ansi);

// The headers, a rule, then one line per row; a row shorter than the headers is padded.
std::string FormatTable(const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace tesscli
