// Taking a server-side page apart: text sent as it stands, `<%= expression %>` blocks, `<% %>`
// statement blocks and the one `<%@ ... %>` directive block. Works on the page's bytes: '<', '%'
// and '>' never occur inside a multi-byte character of GBK, Big5 or UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace materialserver::pages {

struct PageChunk {
  enum class Kind { kText, kExpression, kStatements };
  Kind kind = Kind::kText;
  std::string bytes;  // the text, or the code between the delimiters
  int line = 1;       // the page line where the bytes start
};

struct ParsedPage {
  std::optional<std::string> language;  // LANGUAGE= of the directive block, as written
  std::optional<int> codePage;          // CODEPAGE=
  std::vector<PageChunk> chunks;
  std::string error;  // empty when the page could be taken apart
  int errorLine = 0;
};

ParsedPage ParsePage(std::string_view page);

}  // namespace materialserver::pages
