// Reads the material-server settings from the viewer's registry values.
#include "common/server_settings.h"

#include "platform/core/decimal_text.h"

namespace common {
namespace {

constexpr const char* kDefaultServerAddress = "127.0.0.1";
constexpr int32_t kDefaultWaitFactor = 1;

}  // namespace

ServerSettings ReadServerSettings(const RegistryValueReader& readValue) {
  ServerSettings settings{kDefaultServerAddress, kDefaultWaitFactor};
  if (std::optional<std::string> address = readValue(kServerAddressValue);
      address && !address->empty())
    settings.address = std::move(*address);
  if (const std::optional<std::string> factor = readValue(kWaitFactorValue))
    settings.waitFactor = platform::ParseDecimalInt32(*factor).value_or(kDefaultWaitFactor);
  return settings;
}

int64_t ReadDownloadLimit(const RegistryValueReader& readValue) {
  const std::optional<std::string> text = readValue(kDownloadLimitValue);
  const std::optional<int32_t> megabytes =
      text ? platform::ParseDecimalInt32(*text) : std::optional<int32_t>();
  return megabytes && *megabytes > 0 ? int64_t{*megabytes} << 20 : kDefaultDownloadLimitBytes;
}

}  // namespace common
