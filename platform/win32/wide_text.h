// UTF-8 and UTF-16 for the wide Win32 calls, and the socket registry the descriptor calls share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16; nullopt for invalid UTF-8.
std::optional<std::wstring> Widen(std::string_view utf8);
// UTF-16 to UTF-8; nullopt for unpaired surrogates.
std::optional<std::string> Narrow(std::wstring_view utf16);

// Closes fd when it is a socket made by the socket shim, and says whether it was one.
bool CloseIfSocket(int fd);

}  // namespace platform::win32
