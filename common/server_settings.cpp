// Reads the material-server settings from the viewer's registry values and the school's file.
#include "common/server_settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/ascii_case.h"
#include "platform/core/decimal_text.h"
#include "platform/core/file_io.h"

namespace common {
namespace {

constexpr const char* kDefaultServerAddress = "127.0.0.1";
constexpr int32_t kDefaultWaitFactor = 1;
constexpr const char* kDefaultConfigFolders = "/etc/xdg";
constexpr const char* kSchoolSettingsName = "qelda/meridoc.conf";
// A settings file holds a few short lines; anything larger is not one.
constexpr size_t kMaxSettingsFileBytes = 64 * 1024;
constexpr long kMaxPort = 65535;

// An empty reader, as the default `schoolDefaults` is, yields nullopt here, so calling an empty
// std::function never happens on this path.
std::optional<std::string> Read(const RegistryValueReader& reader, std::string_view name) {
  return reader ? reader(name) : std::nullopt;
}

// An empty string counts as no address, so a blank user value falls through to the school's value
// and then to the default.
std::optional<std::string> UsableAddress(std::optional<std::string> address) {
  if (address && !address->empty()) return address;
  return std::nullopt;
}

// Whatever ParseDecimalInt32 rejects becomes nullopt, which lets the caller fall back exactly as
// for a missing value.
std::optional<int32_t> UsableWaitFactor(const std::optional<std::string>& factor) {
  return factor ? platform::ParseDecimalInt32(*factor) : std::nullopt;
}

// Strips only spaces, tabs and CR, the CR being what is left of a CR LF line end; an all-blank
// line gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool IsIpv6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// The five-digit cap keeps `value` at most 99999 before the range check. For example, "65536"
// parses to 65536 and is refused, "0" is refused, and "00080" gives 80 and passes.
bool IsPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kMaxPort;
}

}  // namespace

ServerSettings ReadServerSettings(const RegistryValueReader& readValue,
                                  const RegistryValueReader& schoolDefaults) {
  // Address and wait factor fall back independently: the user's usable value first, then the
  // school's, then the default set here.
  ServerSettings settings{kDefaultServerAddress, kDefaultWaitFactor};
  if (auto address = UsableAddress(Read(readValue, kServerAddressValue)))
    settings.address = std::move(*address);
  else if (auto school = UsableAddress(Read(schoolDefaults, kServerAddressValue)))
    settings.address = std::move(*school);
  if (const auto factor = UsableWaitFactor(Read(readValue, kWaitFactorValue)))
    settings.waitFactor = *factor;
  else if (const auto school = UsableWaitFactor(Read(schoolDefaults, kWaitFactorValue)))
    settings.waitFactor = *school;
  return settings;
}

// `readValue` is called directly, without the empty-reader check that Read makes, so it must hold
// a callable.
int64_t ReadDownloadLimit(const RegistryValueReader& readValue) {
  const std::optional<std::string> text = readValue(kDownloadLimitValue);
  const std::optional<int32_t> megabytes =
      text ? platform::ParseDecimalInt32(*text) : std::optional<int32_t>();
  // For example, "3" gives 3 << 20 = 3145728 bytes, while "0" or "-5" give the default. Even
  // INT32_MAX shifted by 20 fits in int64_t.
  return megabytes && *megabytes > 0 ? int64_t{*megabytes} << 20 : kDefaultDownloadLimitBytes;
}

std::optional<std::filesystem::path> FindSchoolSettingsFile() {
  const char* set = std::getenv("XDG_CONFIG_DIRS");
  // An unset or empty variable both mean the default list.
  const std::string_view folders = set != nullptr && *set != '\0' ? set : kDefaultConfigFolders;
  size_t start = 0;
  // Using `<=` visits the empty piece after a trailing ':' (then skips it). For "/a:/b" the pieces
  // are "/a" and "/b"; after "/b", `end` is the size and `start` passes it, ending the loop.
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string_view folder = folders.substr(start, end - start);
    start = end + 1;
    // Relative entries are not allowed in the list and are skipped.
    if (folder.empty() || folder.front() != '/') continue;
    std::filesystem::path file = std::filesystem::path(folder) / kSchoolSettingsName;
    std::error_code error;
    // Any error, such as no permission, counts as not found, and the search moves on to the next
    // folder.
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return std::nullopt;
}

SettingsFile SettingsFile::Parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  SettingsFile file;
  // Lines split on LF only; a CR before it is removed by Trimmed. Because the map is assigned, a
  // repeated name keeps its last value.
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    // The min keeps remove_prefix within the view when the last line has no LF.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    file.m_values[platform::ToLowerAscii(Trimmed(line.substr(0, equals)))] =
        std::string(Trimmed(line.substr(equals + 1)));
  }
  return file;
}

SettingsFile SettingsFile::Read(const std::filesystem::path& file) {
  std::string text;
  if (platform::ReadWholeFile(file, kMaxSettingsFileBytes, text) != platform::ReadFileStatus::kOk)
    return {};
  return Parse(text);
}

std::optional<std::string> SettingsFile::Value(std::string_view name) const {
  // The lookup name is lower-cased to match the keys Parse stored.
  const auto found = m_values.find(platform::ToLowerAscii(name));
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

RegistryValueReader SettingsFile::Reader() const {
  // The lambda holds its own copy of the values, so the reader stays usable after this
  // SettingsFile is destroyed.
  return [values = *this](std::string_view name) { return values.Value(name); };
}

bool IsServerAddress(std::string_view address) {
  std::string_view host = address;
  std::optional<std::string_view> port;
  if (address.starts_with('[')) {
    const size_t close = address.find(']');
    // At least two characters must lie between the brackets: "[::]" (close 3) passes, while "[:]"
    // (close 2) is refused.
    if (close == std::string_view::npos || close < 3) return false;
    host = address.substr(1, close - 1);
    const std::string_view rest = address.substr(close + 1);
    if (!rest.empty()) {
      // Only ":port" may follow the closing bracket; "[::1]x" is refused.
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
    if (!std::ranges::all_of(host, IsIpv6Char)) return false;
  } else {
    // Split at the first colon, so "a:b:c" gives the port "b:c", which IsPort refuses; "host:"
    // gives an empty port, also refused.
    if (const size_t colon = address.find(':'); colon != std::string_view::npos) {
      host = address.substr(0, colon);
      port = address.substr(colon + 1);
    }
    if (host.empty() || host.front() == '-' || host.front() == '.' ||
        !std::ranges::all_of(host, IsHostNameChar))
      return false;
  }
  return !port || IsPort(*port);
}

}  // namespace common
