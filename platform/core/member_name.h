// Host paths and the package's member names. Inside a package a member name is ANSI bytes with
// '\' separators; on this system files have UTF-8 paths with '/'. These are the only conversions
// between the two.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A host path as the package library sees it: ANSI bytes with '\' separators. Fails (nullopt)
// when a character cannot be represented in the ANSI code page.
std::optional<std::string> HostPathToAnsi(const std::filesystem::path& hostPath);

// ANSI text with '\' (or '/') separators to a host path. Fails on bytes the code page cannot decode.
std::optional<std::filesystem::path> AnsiToHostPath(std::string_view ansiPath);

// A stored member name ("\lesson\a.htm", '/' accepted too) as a path relative to the destination.
// Leading separators, empty and "." components are dropped. Fails (nullopt) for a name that could
// leave the destination: a ".." component or a drive prefix ("c:"); for bytes the code page cannot
// decode; and for a name with no component left (nothing to write).
std::optional<std::filesystem::path> StoredNameToRelativePath(std::string_view storedName);

}  // namespace platform
