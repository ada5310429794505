// Conversions between host paths and stored member names.
#include "platform/core/member_name.h"

#include <algorithm>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/host_path.h"
#include "platform/core/windows_path.h"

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
  return HostPath(*utf8);
}

std::string CallerPathToHost(const char* path) {
#ifdef _WIN32
  if (std::optional<std::string> utf8 = AnsiToUtf8(path)) return *utf8;
#endif
  return path;
}

std::optional<std::filesystem::path> StoredNameToRelativePath(std::string_view storedName) {
  // A drive prefix would make the name absolute on the system that wrote it.
  if (storedName.size() >= 2 && storedName[1] == ':') return std::nullopt;
  const std::optional<std::string> utf8 = AnsiToUtf8(storedName);
  if (!utf8) return std::nullopt;
  std::optional<std::filesystem::path> relative = WindowsPathToRelative(*utf8);
  if (!relative || relative->empty()) return std::nullopt;
  return relative;
}

size_t FindLastSeparator(std::string_view ansiName) {
  if (ansiName.find_first_of("\\/") == std::string_view::npos) return std::string_view::npos;
  size_t found = std::string_view::npos;
  size_t at = 0;
  for (const size_t length : AnsiCharacterLengths(ansiName)) {
    if (length == 1 && (ansiName[at] == '\\' || ansiName[at] == '/')) found = at;
    at += length;
  }
  return found;
}

std::string_view LastNameComponent(std::string_view ansiName) {
  const size_t separator = FindLastSeparator(ansiName);
  return separator == std::string_view::npos ? ansiName : ansiName.substr(separator + 1);
}

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool StartsWithIgnoringAsciiCase(std::string_view ansiText, std::string_view ansiPrefix) {
  if (ansiText.size() < ansiPrefix.size()) return false;
  size_t at = 0;
  // The prefix is whole characters; the text, read from the same start, splits the same way
  // as long as the bytes agree.
  for (const size_t length : AnsiCharacterLengths(ansiPrefix)) {
    if (length == 1) {
      if (LowerAscii(ansiText[at]) != LowerAscii(ansiPrefix[at])) return false;
    } else if (ansiText.substr(at, length) != ansiPrefix.substr(at, length)) {
      return false;
    }
    at += length;
  }
  // A prefix that ends on a lead byte the text goes on to complete is no prefix of characters.
  return at == ansiText.size() || CutAtCharacter(ansiText, at).size() == at;
}

std::string UpperCaseAsciiLetters(std::string_view ansi) {
  std::string upper(ansi);
  size_t at = 0;
  for (const size_t length : AnsiCharacterLengths(ansi)) {
    if (length == 1) upper[at] = UpperAscii(upper[at]);
    at += length;
  }
  return upper;
}

std::string_view CutAtCharacter(std::string_view ansi, size_t maxBytes) {
  if (ansi.size() <= maxBytes) return ansi;
  size_t kept = 0;
  for (const size_t length : AnsiCharacterLengths(ansi)) {
    if (kept + length > maxBytes) break;
    kept += length;
  }
  return ansi.substr(0, kept);
}

}  // namespace platform
