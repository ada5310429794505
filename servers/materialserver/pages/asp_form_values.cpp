// Parsing form texts.
#include "servers/materialserver/pages/asp_form_values.h"

#include "platform/core/ascii_case.h"

namespace materialserver::pages {
namespace {

// Maps one hex digit of either case to 0 to 15; -1 marks any other byte, so a caller can tell a
// malformed escape from a real one.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each byte is taken once. '+' becomes a blank. A '%' becomes one byte only when two hex digits
// follow it. A '%' at the end, or one followed by non-hex bytes as in "%G1", is copied unchanged.
std::string DecodeFormComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // The high digit times 16 plus the low one: "%D3" gives 13 * 16 + 3 = 211, a single byte,
      // with no check of what character set it belongs to.
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += c;
    }
  }
  return decoded;
}

FormValues FormValues::Parse(std::string_view text) {
  FormValues values;
  size_t at = 0;
  // `<=` lets a text ending in '&' reach one last, empty segment; empty text runs once and yields
  // no pairs. Segments past kMaxPairs are never read, and empty segments ("a=1&&b=2") are skipped
  // without using up the cap.
  while (at <= text.size() && values.m_pairs.size() < kMaxPairs) {
    size_t end = text.find('&', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(at, end - at);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      // Without '=', substr(0, npos) keeps the whole segment as the name and the value stays
      // empty, so "flag" gives ("flag", "").
      const std::string_view name = pair.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      values.m_pairs.emplace_back(DecodeFormComponent(name), DecodeFormComponent(value));
    }
    at = end + 1;
  }
  return values;
}

// Matches the decoded names in the order they arrived, so "a=1&A=2" gives "1, 2" for Get("a"). A
// pair with an empty value still makes the result non-null.
std::optional<std::string> FormValues::Get(std::string_view name) const {
  std::optional<std::string> joined;
  for (const auto& [pairName, value] : m_pairs) {
    if (!platform::EqualsIgnoringAsciiCase(pairName, name)) continue;
    if (joined) {
      *joined += ", ";
      *joined += value;
    } else {
      joined = value;
    }
  }
  return joined;
}

// The first segment whose trimmed name matches wins. Segments without '=' are skipped. The value
// is trimmed of blanks and tabs and loses one pair of surrounding quotes, but is not
// percent-decoded: ` lang = "zh" ` gives zh.
std::optional<std::string> FindCookie(std::string_view header, std::string_view name) {
  const auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  while (!header.empty()) {
    const size_t end = header.find(';');
    const std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (trim(pair.substr(0, equals)) != name) continue;
    std::string_view value = trim(pair.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace materialserver::pages
