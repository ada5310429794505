// Component splitting of host paths.
#include "platform/core/host_path.h"

namespace platform {

// Splits delimited text into non-empty component views, builds a filesystem path from UTF-8 text,
// and lists each cumulative folder level of a path; the levels come from SplitPathComponents with
// its default '/', so doubled and trailing slashes vanish.
std::vector<std::string_view> SplitPathComponents(std::string_view path,
                                                  std::string_view separators) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t cut = path.find_first_of(separators);
    const std::string_view part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    // With no separator left, the remainder was the last component and the loop ends.
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
  }
  return parts;
}

std::filesystem::path HostPath(std::string_view utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

std::vector<std::string> HostPathLevels(std::string_view path) {
  std::vector<std::string> levels;
  std::string level = path.starts_with('/') ? "/" : "";
  for (const std::string_view part : SplitPathComponents(path)) {
    // For "/a//b/" the level starts as "/", becomes "/a", then "/a/b"; the ends_with check keeps
    // the root's slash from doubling.
    if (!level.empty() && !level.ends_with('/')) level += '/';
    level += part;
    levels.push_back(level);
  }
  return levels;
}

}  // namespace platform
