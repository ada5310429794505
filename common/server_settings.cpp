// Reads the material-server settings from the viewer's registry values.
#include "common/server_settings.h"

#include <charconv>

namespace common {
namespace {

constexpr const char* kDefaultServerAddress = "127.0.0.1";
constexpr int32_t kDefaultWaitFactor = 1;

std::optional<int32_t> ParseDecimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

ServerSettings ReadServerSettings(const RegistryValueReader& readValue) {
  ServerSettings settings{kDefaultServerAddress, kDefaultWaitFactor};
  if (std::optional<std::string> address = readValue(kServerAddressValue);
      address && !address->empty())
    settings.address = std::move(*address);
  if (const std::optional<std::string> factor = readValue(kWaitFactorValue))
    settings.waitFactor = ParseDecimal(*factor).value_or(kDefaultWaitFactor);
  return settings;
}

}  // namespace common
