// Reading the package description file "pkg.spn": an INI-style text in the ANSI code page (or
// UTF-8) that names the package's entry member and may carry a description section. These readers
// take key lines from anywhere in the file, so further sections written by authoring tools do no
// harm. The file comes from a package, so it is read through a size cap and parsed defensively.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The description file's member name inside a package and its name once unpacked.
inline constexpr const char* kDescriptionFileName = "pkg.spn";
// The section header whose text the viewer shows (subject, title, ...).
inline constexpr const char* kDescriptionSectionHeader = "[2.0]";
// Larger files are refused: real description files are a few kilobytes.
inline constexpr size_t kMaxDescriptionBytes = 16u << 20;

// Reads the whole file (at most kMaxDescriptionBytes) and decodes it to UTF-8: as UTF-8 when it is
// valid UTF-8 (a BOM is dropped), else from the ANSI code page. Fails (nullopt) when the file
// cannot be read or is too large.
std::optional<std::string> ReadDescriptionFile(const std::filesystem::path& path);

// The value of the first line "key=value" whose key equals `key` without regard to ASCII case,
// anywhere in `text`. Nothing is trimmed. Fails (nullopt) when no line has that key.
std::optional<std::string> FindDescriptionValue(std::string_view text, std::string_view key);

// The entry member's file name: the value of "Main.Entry", or of "1" when that is missing or
// blank, trimmed, and cut after its last '\', '/' or ':' (the entry lies at the top of the unpack
// folder). Fails (nullopt) when neither key names a file.
std::optional<std::string> DescriptionEntryName(std::string_view text);

// The text's lines joined with CR LF after each, from the first occurrence of `header` to the
// end; empty when `header` does not occur.
std::string DescriptionTextFrom(std::string_view text, std::string_view header);

// Reads the description file at `path` and sets `text` to its text from `header` on (UTF-8;
// empty when the header is missing). Returns false, leaving `text` untouched, when the file does
// not exist or cannot be read.
bool ReadDescription(const std::filesystem::path& path, std::string_view header, std::string& text);

}  // namespace common
