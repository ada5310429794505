// Turning a parsed page into one script: text blocks become calls that send the page's own bytes
// unchanged, expression blocks Response.Write calls, statement blocks stay as written. A table
// maps each line of the script back to the page line it came from, for error messages.
#pragma once

#include <string>
#include <vector>

#include "tools/materialserver/pages/asp_page_parser.h"

namespace materialserver::pages {

// The name of the call a text block becomes (a member of the page's Response object).
inline constexpr const char* kWriteBlockCall = "Response.WriteBlock";

struct PageScript {
  std::string source;               // UTF-8
  std::vector<std::string> blocks;  // the text blocks, as bytes of the page's code page
  std::vector<int> pageLines;       // pageLines[i]: the page line of script line i + 1
  std::string error;                // the code is not text in the code page
  int errorLine = 0;

  // The page line of a script line (1-based); 0 when unknown.
  int PageLineOf(int scriptLine) const;
};

// `iconvName`: the page's code page, in which the code blocks are decoded.
PageScript BuildPageScript(const ParsedPage& page, const std::string& iconvName);

}  // namespace materialserver::pages
