// Texts from outside (package member names, descriptions, server replies) made safe to print on a
// terminal, so that no text can move the cursor, clear the screen or forge lines of its own.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 text for the terminal: a tab becomes a space, every other control character (C0, DEL and
// the C1 controls U+0080 to U+009F) becomes '?'. Bytes that are not valid UTF-8 become '?' too.
std::string TerminalText(std::string_view utf8);

// ANSI text for the terminal: decoded from the ANSI code page (undecodable bytes become '?'), then
// cleaned as TerminalText does.
std::string AnsiToTerminalText(std::string_view ansi);

}  // namespace platform
