// The viewer's material-server settings: the user's values in the viewer's registry key, over the
// school's defaults in a system-wide file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The viewer's key in HKEY_CURRENT_USER and the two values read here.
inline constexpr const char* kViewerRegistryKey = "Software\\QELDA\\MERIDOC";
inline constexpr const char* kServerAddressValue = "IP";
inline constexpr const char* kWaitFactorValue = "TimeOut";
// The largest file the viewer and the control download, in megabytes.
inline constexpr const char* kDownloadLimitValue = "MaxDownloadMB";
inline constexpr int64_t kDefaultDownloadLimitBytes = int64_t{2048} << 20;  // the largest package

struct ServerSettings {
  std::string address;  // host name or dotted address of the material server, ":port" when not 80
  int32_t waitFactor;   // wait after each network-folder request, in units of 500 ms
};

// Reads one string value of the opened key; nullopt when the value is missing.
using RegistryValueReader = std::function<std::optional<std::string>(std::string_view valueName)>;

// Reads "IP" and "TimeOut" through `readValue`, each falling back to the same value of
// `schoolDefaults` (when given) where the user has none that can be used: an empty address, or a
// wait factor that is not a decimal number (surrounding blanks allowed). Where neither has one,
// the address is "127.0.0.1" and the wait factor 1. A caller that cannot open the key keeps its
// previous values and does not call this.
ServerSettings ReadServerSettings(const RegistryValueReader& readValue,
                                  const RegistryValueReader& schoolDefaults = {});

// The school's defaults for every user: "qelda/meridoc.conf" in the first folder of
// $XDG_CONFIG_DIRS (":"-separated, default "/etc/xdg") that holds one. nullopt when none does.
std::optional<std::filesystem::path> FindSchoolSettingsFile();

// The "name=value" lines of a settings file (UTF-8; a line starting with '#' or ';' and one
// without '=' are skipped; blanks around name and value are dropped; a later line wins). Names
// compare without ASCII case, as registry value names do.
class SettingsFile {
 public:
  static SettingsFile Parse(std::string_view text);
  // Reads the file; a missing, unreadable or oversized file gives no values.
  static SettingsFile Read(const std::filesystem::path& file);
  std::optional<std::string> Value(std::string_view name) const;
  RegistryValueReader Reader() const;

 private:
  std::map<std::string, std::string> m_values;  // names lower-cased
};

// True for an address the user may type for the server: a host name (letters, digits, '-' and
// '.'), a dotted address or a bracketed IPv6 address, optionally followed by ':' and a port from 1
// to 65535. Nothing else, so the text cannot change the path or the credentials of a request.
bool IsServerAddress(std::string_view address);

// Reads "MaxDownloadMB" through `readValue`, in bytes. Missing, not a decimal number or not
// positive: kDefaultDownloadLimitBytes.
int64_t ReadDownloadLimit(const RegistryValueReader& readValue);

}  // namespace common
