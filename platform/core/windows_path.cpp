// Splitting Windows-style paths into relative host paths.
#include "platform/core/windows_path.h"

#include <string>

#include "platform/core/host_path.h"

namespace platform {

std::optional<std::filesystem::path> WindowsPathToRelative(std::string_view utf8Path) {
  std::filesystem::path relative;
  for (const std::string_view part : SplitPathComponents(utf8Path, "\\/")) {
    if (part == ".") continue;
    if (part == "..") return std::nullopt;
    relative /= HostPath(part);
  }
  return relative;
}

}  // namespace platform
