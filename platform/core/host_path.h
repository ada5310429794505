// Splitting host paths (and UTF-8 names with other separators) into their components.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The components of path between separators, in order. Empty components (a leading, doubled or
// trailing separator) are dropped; "." and ".." are kept for the caller to judge. The views point
// into path. Only for texts whose separators cannot be a byte of a longer character (host paths
// and UTF-8): GBK text must be split on characters.
std::vector<std::string_view> SplitPathComponents(std::string_view path,
                                                  std::string_view separators = "/");

// The host path written in UTF-8 text. Build paths from text only through this: on Windows a
// path made from a narrow string would read it in the C library's locale, while path::string()
// gives UTF-8, so text would not survive the round trip.
std::filesystem::path HostPath(std::string_view utf8);

// Each folder level from the top down to path itself: "/a//b/" gives "/a", "/a/b"; "a/b" gives
// "a", "a/b". Empty for an empty path or "/".
std::vector<std::string> HostPathLevels(std::string_view path);

}  // namespace platform
