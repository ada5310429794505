// Taking a Windows-style path ('\' or '/' between its parts) apart into a relative host path.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The parts of `utf8Path` joined as a relative host path ("\lesson\.\a.htm" gives "lesson/a.htm").
// Empty and "." parts are dropped, so a leading, doubled or trailing separator counts for nothing;
// an empty result (no part left) is the caller's to judge. Fails (nullopt) on a ".." part: the
// path could leave the folder it is taken under. Splits on bytes, so only for UTF-8 or ASCII text:
// GBK text must be converted first.
std::optional<std::filesystem::path> WindowsPathToRelative(std::string_view utf8Path);

// A path on a drive ("c:\webtemp\") taken apart: its drive letter, lower-cased, and the rest as
// WindowsPathToRelative gives it (empty for the drive's root).
struct DrivePath {
  char drive = '\0';
  std::filesystem::path relative;

  // The rest of the path under `driveFolder`, the place that stands for the drive's root; the
  // folder itself for the root (no trailing separator).
  std::filesystem::path Under(const std::filesystem::path& driveFolder) const {
    return relative.empty() ? driveFolder : driveFolder / relative;
  }
};

// Fails (nullopt) for a text that does not start with a letter and ':', or whose rest has a ".."
// part.
std::optional<DrivePath> SplitDrivePath(std::string_view windowsPath);

}  // namespace platform
