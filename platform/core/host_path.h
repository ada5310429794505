// Splitting host paths (and UTF-8 names with other separators) into their components.
#pragma once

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

// Each folder level from the top down to path itself: "/a//b/" gives "/a", "/a/b"; "a/b" gives
// "a", "a/b". Empty for an empty path or "/".
std::vector<std::string> HostPathLevels(std::string_view path);

}  // namespace platform
