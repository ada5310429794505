// Asking for a password on the controlling terminal without echoing it.
#pragma once

#include <optional>
#include <string>

namespace tesscli {

// Writes prompt to the terminal and reads one line with echo off. nullopt when there is no
// terminal or reading fails. The terminal's settings are restored on every path.
std::optional<std::string> ReadPasswordFromTerminal(const char* prompt);

}  // namespace tesscli
