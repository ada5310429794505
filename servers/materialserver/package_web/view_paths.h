// The paths of the web view: "/view/<package>/<member>" split into the package under the served
// folder and the member inside it, and a member found in a package's unpacked files. Nothing
// outside the served folder or the unpacked files is ever named: "." and ".." components,
// backslashes, NUL bytes and symbolic links are refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace materialserver {

inline constexpr std::string_view kViewPrefix = "/view";

enum class ViewPathResult { kFound, kBadPath, kOutside, kMissing };

struct ViewTarget {
  std::filesystem::path package;  // the package's real path under the served folder
  std::string packagePath;        // its request path below the served folder ("/materials/a.pkg")
  std::string member;             // the rest after the package ("" or "/sub/a.htm")
};

// `viewPath` is the decoded request path after kViewPrefix ("/materials/a.pkg/sub/a.htm"). The
// package is the first component, from the left, that ends in ".pkg" (any case) and names a
// regular file.
ViewPathResult SplitViewPath(const std::filesystem::path& servedFolder, std::string_view viewPath,
                             ViewTarget& target);

// Finds `member` ("/sub/a.htm") below `filesRoot`. A component that does not exist as written is
// matched without regard to ASCII letter case (the first such name in name order), as the viewer
// finds a package's entry; a folder is served by its index.htm or index.html. Symbolic links are
// refused (kOutside), whether they lead inside or out.
ViewPathResult FindMember(const std::filesystem::path& filesRoot, std::string_view member,
                          std::filesystem::path& found);

// A file name for the top of a folder, matched as FindMember matches one component; empty when
// none exists. Symbolic links do not count.
std::string FindNameIgnoringCase(const std::filesystem::path& folder, const std::string& name);

// The path with every byte outside the unreserved set and '/' percent-encoded (UTF-8 in, ASCII
// out), for links in pages.
std::string PercentEncodePath(std::string_view path);

}  // namespace materialserver
