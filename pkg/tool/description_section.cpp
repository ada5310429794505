// Rewriting the "[2.0]" section of pkg.spn. The text stays in ANSI bytes throughout: only whole
// lines are compared, from their first byte, so a GBK trail byte never passes for '[' or '='.
#include "pkg/tool/description_section.h"

#include <array>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/utf8_text.h"

namespace pkgtool {
namespace {

// The header is compared with a trimmed line, so "  [2.0]  " counts as this section, while "[2.0]
// x" starts some other section and ends this one.
constexpr std::string_view kSectionHeader = "[2.0]";

// Splits on LF and drops one CR before it, so CR LF and LF files give the same lines. A final line
// end adds no empty line: "a\r\nb\n" gives {"a", "b"}. The views point into text, which must
// outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Any line whose first non-blank byte is '[' switches sections, even without a closing ']'.
bool IsSectionHeader(std::string_view line) { return Trim(line).starts_with('['); }

}  // namespace

// Tab is the only control byte allowed. CR and LF are refused here, so a value can never add a
// line to the section.
std::optional<std::string> DescriptionValueProblem(std::string_view value) {
  if (!platform::IsValidUtf8(value)) return "is not UTF-8 text";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
      return "must be one line without control characters";
  }
  if (!platform::Utf8ToAnsi(value)) return "cannot be written in the ANSI code page";
  return std::nullopt;
}

std::optional<std::string> ReplaceDescriptionSection(std::string_view spn,
                                                     const DescriptionFields& fields,
                                                     std::string& error) {
  struct Key {
    const char* name;
    const std::optional<std::string>* given;
    std::optional<std::string> ansiName;
    std::optional<std::string> value;  // ANSI
  };
  // This order is the order the keys are written in. keys[0] is the one key written even when it
  // has no value.
  std::array<Key, 5> keys{{{"学科", &fields.subject, {}, {}},
                           {"标题", &fields.title, {}, {}},
                           {"资源类型", &fields.type, {}, {}},
                           {"关键字", &fields.keywords, {}, {}},
                           {"描述", &fields.text, {}, {}}}};
  for (Key& key : keys) {
    // The name is converted together with its '=' so a line matches only when the key is followed
    // directly by '='. Lines are compared from their first byte, so an indented key line is kept
    // as another line.
    key.ansiName = platform::Utf8ToAnsi(std::string(key.name) + "=");
    if (!key.ansiName) {
      error = "the key " + std::string(key.name) + " cannot be written in the ANSI code page";
      return std::nullopt;
    }
    // A field that was not given keeps value empty here, so the scan below can fill it from the
    // old section.
    if (!*key.given) continue;
    if (const auto problem = DescriptionValueProblem(**key.given)) {
      error = "the value of " + std::string(key.name) + " " + *problem;
      return std::nullopt;
    }
    key.value = platform::Utf8ToAnsi(**key.given);
  }

  std::string kept;                          // the lines outside every "[2.0]" section
  std::vector<std::string_view> otherLines;  // lines of the old sections that are not our keys
  bool inSection = false;
  for (const std::string_view line : SplitLines(spn)) {
    // inSection changes only on header lines. Lines before the first header count as outside.
    if (IsSectionHeader(line)) inSection = Trim(line) == kSectionHeader;
    if (!inSection) {
      kept.append(line).append("\r\n");
      continue;
    }
    // Repeated "[2.0]" headers and blank lines inside the sections are dropped, so every old
    // "[2.0]" section merges into the single one written at the end.
    if (Trim(line) == kSectionHeader || Trim(line).empty()) continue;
    bool known = false;
    for (Key& key : keys) {
      if (!line.starts_with(*key.ansiName)) continue;
      known = true;
      // Given values were set above and are never overwritten. Of several old lines for one key,
      // only the first one read fills it.
      if (!key.value)
        key.value = std::string(line.substr(key.ansiName->size()));  // the first one counts
    }
    // Unknown lines keep their order and follow the five keys.
    if (!known) otherLines.push_back(line);
  }
  std::string out = kept;
  out.append(kSectionHeader).append("\r\n");
  for (const Key& key : keys) {
    // This compares pointers, so it picks out the subject key alone. With only a title given and
    // no old section, the output is "学科=\r\n标题=T\r\n".
    if (key.value || key.name == keys[0].name)
      out.append(*key.ansiName).append(key.value.value_or("")).append("\r\n");
  }
  for (const std::string_view line : otherLines) out.append(line).append("\r\n");
  return out;
}

}  // namespace pkgtool
