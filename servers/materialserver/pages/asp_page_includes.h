// `<!-- #include file="menu.inc" -->` (beside the including page) and
// `<!-- #include virtual="/common/menu.inc" -->` (from the site's root) put another file's text in
// place of the directive before the page is taken apart. Only files inside the site's folder are
// read: no `..`, no link leading out, a depth limit, and a file that includes itself (directly or
// not) is refused. Each line of the result remembers its file and line, so errors name them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace materialserver::pages {

struct PageSourceLine {
  std::string page;  // the file's address on the site, "/demo/menu.inc"
  int line = 0;      // 0: unknown
};

struct ExpandedPage {
  std::string bytes;
  std::vector<PageSourceLine> lines;  // lines[i]: where line i + 1 of `bytes` came from
  std::string error;                  // empty when every include was read
  PageSourceLine errorAt;             // the directive that failed

  // Where line `line` (1-based) of `bytes` came from; the page itself with line 0 when unknown.
  PageSourceLine Where(int line) const;
};

struct IncludeLimits {
  int maxDepth = 8;
  size_t maxBytes = size_t{1} << 20;  // the whole result
};

// `siteFolder`: the served folder; `pageFile`, `pageAddress` and `page`: the page's file, its
// address on the site ("/demo/a.asp") and its bytes.
ExpandedPage ExpandIncludes(const std::filesystem::path& siteFolder,
                            const std::filesystem::path& pageFile, const std::string& pageAddress,
                            std::string_view page, const IncludeLimits& limits = {});

}  // namespace materialserver::pages
