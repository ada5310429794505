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

// ANSI text with '\' (or '/') separators to a host path. Fails on bytes the code page cannot
// decode.
std::optional<std::filesystem::path> AnsiToHostPath(std::string_view ansiPath);

// A path handed to a library export (not null), as a host path. Windows programs pass paths in
// the ANSI code page, and the Windows build takes them so; elsewhere they are host paths already.
std::string CallerPathToHost(const char* path);

// A stored member name ("\lesson\a.htm", '/' accepted too) as a path relative to the destination.
// Leading separators, empty and "." components are dropped. Fails (nullopt) for a name that could
// leave the destination: a ".." component or a drive prefix ("c:"); for bytes the code page cannot
// decode; and for a name with no component left (nothing to write).
std::optional<std::filesystem::path> StoredNameToRelativePath(std::string_view storedName);

// Stored names and ANSI paths are taken apart on characters, never on bytes: in GBK the byte of
// '\\' (0x5C) is also the second byte of 118 characters, and letters are second bytes of many more.

// The offset of the last '\\' or '/' that is a character of its own in ANSI text; npos without one.
size_t FindLastSeparator(std::string_view ansiName);

// The part of an ANSI name after its last separator; the whole name without one.
std::string_view LastNameComponent(std::string_view ansiName);

// Whether ansiText begins with ansiPrefix, one-byte ASCII letters compared without case and every
// other byte exactly.
bool StartsWithIgnoringAsciiCase(std::string_view ansiText, std::string_view ansiPrefix);

// ansi with its one-byte ASCII letters upper-cased; bytes of longer characters stay as they are.
std::string UpperCaseAsciiLetters(std::string_view ansi);

// The longest start of ansi that is at most maxBytes long and ends on a character boundary.
std::string_view CutAtCharacter(std::string_view ansi, size_t maxBytes);

}  // namespace platform
