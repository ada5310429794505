// Building the script of a page.
#include "tools/materialserver/pages/asp_page_script.h"

#include "platform/core/code_page.h"

namespace materialserver::pages {

int PageScript::PageLineOf(int scriptLine) const {
  if (scriptLine < 1 || static_cast<size_t>(scriptLine) > pageLines.size()) return 0;
  return pageLines[static_cast<size_t>(scriptLine - 1)];
}

PageScript BuildPageScript(const ParsedPage& page, const std::string& iconvName) {
  PageScript script;
  script.pageLines.push_back(1);
  int pageLine = 1;
  // Appends script text whose newlines are page newlines.
  const auto appendCode = [&](const std::string& code) {
    for (const char c : code) {
      script.source += c;
      if (c == '\n') script.pageLines.push_back(++pageLine);
    }
  };
  // A newline of our own: the next script line still belongs to the current page line. It ends
  // a block, so that a trailing // comment in it cannot swallow what follows.
  const auto appendBreak = [&] {
    script.source += '\n';
    script.pageLines.push_back(pageLine);
  };
  for (const PageChunk& chunk : page.chunks) {
    if (chunk.kind == PageChunk::Kind::kText) {
      script.source +=
          std::string(kWriteBlockCall) + "(" + std::to_string(script.blocks.size()) + ");";
      script.blocks.push_back(chunk.bytes);
      for (const char c : chunk.bytes)
        if (c == '\n') ++pageLine;
      continue;
    }
    pageLine = chunk.line;
    if (script.pageLines.back() != pageLine) {
      script.source += '\n';
      script.pageLines.push_back(pageLine);
    }
    const std::optional<std::string> code =
        platform::ConvertText(chunk.bytes, iconvName.c_str(), "UTF-8");
    if (!code) {
      script.error = "the script is not text in the page's code page (" + iconvName + ")";
      script.errorLine = chunk.line;
      return script;
    }
    if (chunk.kind == PageChunk::Kind::kExpression) {
      script.source += "Response.Write(";
      appendCode(*code);
      appendBreak();
      script.source += ");";
    } else {
      appendCode(*code);
      appendBreak();
    }
  }
  return script;
}

}  // namespace materialserver::pages
