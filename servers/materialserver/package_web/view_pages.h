// The HTML the web view answers with: the view page of a package (title, description behind a
// "素材描述" toggle, download link, the entry page in a sandboxed frame), its error page, and the
// package list of the home page. Every text that comes from a package or a path is escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace materialserver {

struct ViewPageContent {
  std::string title;        // shown as it is (already falls back to the file name)
  std::string description;  // the description section; empty: no toggle
  std::string packagePath;  // the package's request path below the served folder (UTF-8)
  std::string entry;        // the entry's file name; empty: the package names none
  bool entryDownloadOnly = false;
};

std::string ViewPageHtml(const ViewPageContent& content);

// The page for a package that cannot be shown; `reason` is the library's message or ours.
std::string ViewErrorHtml(std::string_view title, std::string_view packagePath,
                          std::string_view reason);

struct ListedPackage {
  std::string path;   // request path below the served folder ("/materials/a.pkg")
  std::string title;  // "标题=" or the file name
};

// A list of packages with links to their views and downloads.
std::string PackageListHtml(const std::vector<ListedPackage>& packages);

// Where the package list goes in the served folder's index page.
inline constexpr std::string_view kPackageListMarker = "<!--qelda:package-list-->";

// Text for HTML content and attribute values.
std::string EscapeHtml(std::string_view text);

}  // namespace materialserver
