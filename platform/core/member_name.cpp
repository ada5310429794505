// Conversions between host paths and stored member names.
#include "platform/core/member_name.h"

#include <algorithm>

#include "platform/core/code_page.h"

namespace platform {

std::optional<std::string> HostPathToAnsi(const std::filesystem::path& hostPath) {
  std::optional<std::string> ansi = Utf8ToAnsi(hostPath.string());
  if (ansi) std::replace(ansi->begin(), ansi->end(), '/', '\\');
  return ansi;
}

std::optional<std::filesystem::path> AnsiToHostPath(std::string_view ansiPath) {
  std::optional<std::string> utf8 = AnsiToUtf8(ansiPath);
  if (!utf8) return std::nullopt;
  std::replace(utf8->begin(), utf8->end(), '\\', '/');
  return std::filesystem::path(*utf8);
}

std::optional<std::filesystem::path> StoredNameToRelativePath(std::string_view storedName) {
  // A drive prefix would make the name absolute on the system that wrote it.
  if (storedName.size() >= 2 && storedName[1] == ':') return std::nullopt;
  const std::optional<std::string> utf8 = AnsiToUtf8(storedName);
  if (!utf8) return std::nullopt;
  std::filesystem::path relative;
  std::string_view rest = *utf8;
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    relative /= std::string(part);
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

}  // namespace platform
