// The viewer's material-server settings, kept in its registry key.
#pragma once

#include <cstdint>
#include <functional>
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
  std::string address;  // host name or dotted address of the material server
  int32_t waitFactor;   // wait after each network-folder request, in units of 500 ms
};

// Reads one string value of the opened key; nullopt when the value is missing.
using RegistryValueReader = std::function<std::optional<std::string>(std::string_view valueName)>;

// Reads "IP" and "TimeOut" through `readValue`. An empty or missing address gives "127.0.0.1";
// a wait factor that is missing or not a decimal number (surrounding blanks allowed) gives 1.
// A caller that cannot open the key keeps its previous values and does not call this.
ServerSettings ReadServerSettings(const RegistryValueReader& readValue);

// Reads "MaxDownloadMB" through `readValue`, in bytes. Missing, not a decimal number or not
// positive: kDefaultDownloadLimitBytes.
int64_t ReadDownloadLimit(const RegistryValueReader& readValue);

}  // namespace common
