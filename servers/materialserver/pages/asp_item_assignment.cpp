// A small lexer that marks which bytes of a script are code, then the rewrite on code bytes only.
#include "servers/materialserver/pages/asp_item_assignment.h"

#include <array>
#include <vector>

namespace materialserver::pages {
namespace {

// Bytes from 0x80 upward count as identifier bytes, so a name written in a multibyte encoding
// stays one word.
bool IsIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// After these words a '/' starts a regular expression, after other words it divides.
bool IsKeywordBeforeExpression(std::string_view word) {
  // After any other word, such as a variable name, a following '/' is taken as division.
  static constexpr std::array<std::string_view, 12> kWords = {
      "return", "typeof", "case",   "do",   "else",  "in",
      "of",     "new",    "delete", "void", "throw", "instanceof"};
  for (const std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

// One past the end of the quoted text starting at `at` (the quote), or the script's end.
size_t SkipQuoted(std::string_view s, size_t at) {
  // A backslash skips the byte after it, so "a\"b" stays one string. Single- and double-quoted
  // strings stop at a line break, which is left for the caller to process. Backtick texts run on
  // across lines.
  const char quote = s[at];
  for (size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == quote) {
      return i + 1;
    } else if (s[i] == '\n' && quote != '`') {
      return i;  // an unclosed string: the engine will say so
    }
  }
  return s.size();
}

// A '/' inside a character class, as in /[/]/, does not close the expression. The flags after the
// closing '/' are taken with it. A line break ends it early.
size_t SkipRegularExpression(std::string_view s, size_t at) {
  bool inClass = false;
  for (size_t i = at + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      inClass = true;
    } else if (c == ']') {
      inClass = false;
    } else if (c == '/' && !inClass) {
      size_t end = i + 1;
      while (end < s.size() && IsIdentifierByte(s[end])) ++end;  // flags
      return end;
    } else if (c == '\n') {
      return i;
    }
  }
  return s.size();
}

// code[i]: byte i is code, not inside a string, template, comment or regular expression.
std::vector<bool> CodeMask(std::string_view s) {
  std::vector<bool> code(s.size(), false);
  // lastSignificant is the last non-blank code byte; '"' stands for any string or regular
  // expression, which both count as a value before a following '/'.
  char lastSignificant = 0;
  size_t lastWordEnd = 0;
  size_t lastWordStart = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '"' || c == '\'' || c == '`') {
      i = SkipQuoted(s, i);
      lastSignificant = '"';
      continue;
    }
    // The line break that ends the comment is left to the next pass and marked as code.
    if (c == '/' && next == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    if (c == '/') {
      // A '/' after a value divides; anywhere else it opens a regular expression. So `a / b`
      // divides, `return /x/` and `x = /y/` are expressions. Digits are identifier bytes, so `2 /
      // 3` divides too.
      const bool afterValue =
          lastSignificant == '"' || lastSignificant == ')' || lastSignificant == ']' ||
          (IsIdentifierByte(lastSignificant) &&
           !IsKeywordBeforeExpression(s.substr(lastWordStart, lastWordEnd - lastWordStart)));
      if (!afterValue) {
        i = SkipRegularExpression(s, i);
        lastSignificant = '"';
        continue;
      }
    }
    code[i] = true;
    if (IsIdentifierByte(c)) {
      // A new word starts when the previous significant byte was not part of a word or something
      // lay between. In "return x", x starts its own word, so the keyword test sees "x".
      if (!IsIdentifierByte(lastSignificant) || lastWordEnd != i) lastWordStart = i;
      lastWordEnd = i + 1;
      lastSignificant = c;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      lastSignificant = c;
    }
    ++i;
  }
  return code;
}

// The code byte matching the '(' at `open`, or npos.
size_t MatchingParenthesis(std::string_view s, const std::vector<bool>& code, size_t open) {
  // Only code bytes count, so a parenthesis inside a string, as in `Session(")")`, neither opens
  // nor closes.
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (!code[i]) continue;
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// True when an assignment operator (=, +=, ..., ++, --) starts at `at`, not a comparison or arrow.
bool IsAssignmentAt(std::string_view s, size_t at) {
  // "==" also covers "===", so comparisons are never rewritten. `++` and `--` after the call count
  // as assignments.
  const std::string_view rest = s.substr(at);
  if (rest.starts_with("++") || rest.starts_with("--")) return true;
  if (rest.starts_with("==") || rest.starts_with("=>")) return false;
  if (rest.starts_with("=")) return true;
  for (const std::string_view op : {"+=", "-=", "*=", "/=", "%="})
    if (rest.starts_with(op)) return true;
  return false;
}

}  // namespace

// Only whole words that start at a code byte and do not follow '.' are tried. Each must be a
// collection name followed, after blanks, by a '(' on a code byte, its matching ')', and an
// assignment operator.
std::string RewriteItemAssignments(std::string_view script,
                                   std::span<const std::string_view> collections) {
  const std::vector<bool> code = CodeMask(script);
  std::string out;
  out.reserve(script.size());
  size_t copied = 0;
  for (size_t i = 0; i < script.size(); ++i) {
    if (!code[i] || !IsIdentifierByte(script[i])) continue;
    // A byte after '.' is a member, so `x.Session("a") = 1` is left alone.
    if (i > 0 && (IsIdentifierByte(script[i - 1]) || script[i - 1] == '.')) continue;
    for (const std::string_view name : collections) {
      if (!script.substr(i).starts_with(name)) continue;
      size_t open = i + name.size();
      if (open < script.size() && IsIdentifierByte(script[open])) continue;
      while (open < script.size() && IsBlank(script[open])) ++open;
      if (open >= script.size() || script[open] != '(' || !code[open]) continue;
      const size_t close = MatchingParenthesis(script, code, open);
      if (close == std::string_view::npos) continue;
      size_t after = close + 1;
      while (after < script.size() && IsBlank(script[after])) ++after;
      if (after >= script.size() || !code[after] || !IsAssignmentAt(script, after)) continue;
      // Example: in `Session("user") = name` this copies up to and including "Session". The
      // argument text `"user"` then goes between ".Contents[" and ']'. The argument is copied as
      // written, so any line breaks in it stay.
      out.append(script.substr(copied, i + name.size() - copied));
      out += ".Contents[";
      out.append(script.substr(open + 1, close - open - 1));
      out += ']';
      copied = close + 1;
      // The loop's ++i resumes after ')'. The argument is not scanned again, so a collection call
      // inside it stays a call.
      i = close;
      break;
    }
  }
  // The text after the last rewrite, or the whole script when nothing matched.
  out.append(script.substr(copied));
  return out;
}

}  // namespace materialserver::pages
