// Parses the key lines and the description section of "pkg.spn".
#include "common/description_file.h"

#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/code_page.h"
#include "platform/core/file_io.h"

namespace common {
namespace {

constexpr std::string_view kEntryKey = "Main.Entry";
// The first file listed in [Install.Files]: the entry of packages that name none.
constexpr std::string_view kFirstFileKey = "1";

// Trims spaces and control characters at both ends, as the original programs' trim does.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Lines end with CR LF, LF or CR; a final line without an ending still counts.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return lines;
}

std::string_view FileNamePart(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::optional<std::string> ReadDescriptionFile(const std::filesystem::path& path) {
  // Every failure (missing, not a regular file, past the cap, a read error) reads as "no file".
  std::string bytes;
  if (platform::ReadWholeFile(path, kMaxDescriptionBytes, bytes) != platform::ReadFileStatus::kOk)
    return std::nullopt;
  return platform::DecodeTextFile(bytes);
}

std::optional<std::string> FindDescriptionValue(std::string_view text, std::string_view key) {
  for (const std::string_view line : SplitLines(text)) {
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos &&
        platform::EqualsIgnoringAsciiCase(line.substr(0, equals), key))
      return std::string(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::optional<std::string> DescriptionEntryName(std::string_view text) {
  std::optional<std::string> value = FindDescriptionValue(text, kEntryKey);
  if (!value || Trim(*value).empty()) value = FindDescriptionValue(text, kFirstFileKey);
  if (!value) return std::nullopt;
  const std::string_view name = Trim(FileNamePart(Trim(*value)));
  // A NUL would cut the host path short, naming a different file.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

std::string DescriptionTextFrom(std::string_view text, std::string_view header) {
  std::string joined;
  joined.reserve(text.size() + text.size() / 16);
  for (const std::string_view line : SplitLines(text)) {
    joined += line;
    joined += "\r\n";
  }
  const size_t start = joined.find(header);
  return start == std::string::npos ? std::string() : joined.substr(start);
}

bool ReadDescription(const std::filesystem::path& path, std::string_view header,
                     std::string& text) {
  const std::optional<std::string> content = ReadDescriptionFile(path);
  if (!content) return false;
  text = DescriptionTextFrom(*content, header);
  return true;
}

}  // namespace common
