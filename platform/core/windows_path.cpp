// Splitting Windows-style paths into relative host paths.
#include "platform/core/windows_path.h"

#include <string>

#include "platform/core/ascii_case.h"
#include "platform/core/host_path.h"

namespace platform {

std::optional<std::filesystem::path> WindowsPathToRelative(std::string_view utf8Path) {
  std::filesystem::path relative;
  for (const std::string_view part : SplitPathComponents(utf8Path, "\\/")) {
    if (part == ".") continue;
    // One ".." anywhere makes the whole path fail, even one that would not climb above the start,
    // such as "a\..\b".
    if (part == "..") return std::nullopt;
    relative /= HostPath(part);
  }
  return relative;
}

std::optional<DrivePath> SplitDrivePath(std::string_view windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return std::nullopt;
  // The text after ':' is taken whole, with or without a leading separator, so "C:x" splits like
  // "C:\x" and "C:" alone gives an empty relative path.
  const char drive = ToLowerAscii(windowsPath[0]);
  if (drive < 'a' || drive > 'z') return std::nullopt;
  std::optional<std::filesystem::path> relative = WindowsPathToRelative(windowsPath.substr(2));
  if (!relative) return std::nullopt;
  return DrivePath{drive, std::move(*relative)};
}

}  // namespace platform
