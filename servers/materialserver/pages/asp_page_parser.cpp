// The page parser: one pass over the bytes, counting lines for error messages.
#include "servers/materialserver/pages/asp_page_parser.h"

#include <algorithm>
#include <charconv>

#include "platform/core/ascii_case.h"

namespace materialserver::pages {
namespace {

// Counts only '\n', so a "\r\n" ending counts once and a lone '\r' not at all; a chunk's start
// line plus this count is the line where the next chunk starts.
int LinesIn(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads `NAME = value` pairs (value quoted with " or ', or a bare word). Returns an error text.
std::string ReadDirectives(std::string_view text, ParsedPage& page) {
  // The parse position in `text`, shared by the lambda and the loop; each pass of the loop reads
  // one pair, and running out of text between pairs returns an empty error text.
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  while (true) {
    skipBlanks();
    if (at >= text.size()) return {};
    const size_t nameStart = at;
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '=') ++at;
    // The name runs up to a blank or '=', so "CODEPAGE=936" reads like "CODEPAGE = 936";
    // upper-casing lets "codepage" and "CodePage" match the comparisons below.
    const std::string name = platform::ToUpperAscii(text.substr(nameStart, at - nameStart));
    skipBlanks();
    if (at >= text.size() || text[at] != '=') return "the directive " + name + " has no value";
    ++at;
    skipBlanks();
    std::string value;
    // A quoted value may hold blanks and '=' and has no escapes: the first matching quote ends it,
    // so 'a"b' reads as a"b.
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
      const char quote = text[at++];
      const size_t end = text.find(quote, at);
      if (end == std::string_view::npos) return "the value of " + name + " has no closing quote";
      value = std::string(text.substr(at, end - at));
      at = end + 1;
    } else {
      const size_t valueStart = at;
      while (at < text.size() && !IsBlank(text[at])) ++at;
      value = std::string(text.substr(valueStart, at - valueStart));
    }
    if (name == "LANGUAGE") {
      page.language = value;
    } else if (name == "CODEPAGE") {
      int number = 0;
      // The whole value must be the number: "936" gives 936, "936x" fails the end check, "0" and
      // "-5" fail the sign check and a number too big for int fails through ec.
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (ec != std::errc() || end != value.data() + value.size() || number <= 0)
        return "CODEPAGE must be a code page number, not \"" + value + "\"";
      // A later CODEPAGE in the same block replaces an earlier one.
      page.codePage = number;
    }
    // Other directives (ENABLESESSIONSTATE, LCID, ...) change nothing here.
  }
}

}  // namespace

ParsedPage ParsePage(std::string_view source) {
  ParsedPage page;
  int line = 1;
  bool sawDirectives = false;
  size_t at = 0;
  while (at < source.size()) {
    // When no "<%" is left, the length passed below is npos, so the text runs to the end of the
    // source.
    const size_t open = source.find("<%", at);
    const std::string_view text =
        source.substr(at, open == std::string_view::npos ? open : open - at);
    if (!text.empty()) page.chunks.push_back({PageChunk::Kind::kText, std::string(text), line});
    line += LinesIn(text);
    if (open == std::string_view::npos) break;
    // Searching from open + 2 keeps "<%>" from counting as both delimiters at once: it stays
    // unclosed.
    const size_t close = source.find("%>", open + 2);
    if (close == std::string_view::npos) {
      page.error = "a <% block is not closed with %>";
      page.errorLine = line;
      return page;
    }
    // The first "%>" ends the block, even inside a string literal of the script.
    std::string_view code = source.substr(open + 2, close - open - 2);
    // The block's line is where "<%" stands, taken before its own newlines are counted.
    const int codeLine = line;
    line += LinesIn(code);
    at = close + 2;
    // Only "<%@" with nothing in between is a directive block; "<% @" becomes statements.
    if (code.starts_with('@')) {
      // Text chunks may come before the directive block, but no expression or statement chunk may.
      const bool scriptBefore =
          std::any_of(page.chunks.begin(), page.chunks.end(),
                      [](const PageChunk& chunk) { return chunk.kind != PageChunk::Kind::kText; });
      if (sawDirectives || scriptBefore) {
        page.error = sawDirectives ? "a page has one <%@ %> directive block"
                                   : "the <%@ %> directive block must come before the script";
        page.errorLine = codeLine;
        return page;
      }
      sawDirectives = true;
      // The directive block adds no chunk; only its LANGUAGE and CODEPAGE values reach the page.
      page.error = ReadDirectives(code.substr(1), page);
      if (!page.error.empty()) {
        page.errorLine = codeLine;
        return page;
      }
      continue;
    }
    if (code.starts_with('=')) {
      code.remove_prefix(1);
      // Covers "<%=%>" too, since all_of holds on an empty range.
      if (std::all_of(code.begin(), code.end(), IsBlank)) {
        page.error = "a <%= %> block holds no expression";
        page.errorLine = codeLine;
        return page;
      }
      page.chunks.push_back({PageChunk::Kind::kExpression, std::string(code), codeLine});
    } else {
      // Any other block, even an empty "<%%>", becomes a statement chunk.
      page.chunks.push_back({PageChunk::Kind::kStatements, std::string(code), codeLine});
    }
  }
  return page;
}

}  // namespace materialserver::pages
