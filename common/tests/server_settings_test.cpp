// The material-server settings read from the viewer's registry values.
#include "common/server_settings.h"

#include <map>

#include <gtest/gtest.h>

namespace common {
namespace {

RegistryValueReader ValuesOf(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ReadServerSettings, ReadsAddressAndWaitFactorWithTheirDefaults) {
  const struct {
    const char* name;
    std::map<std::string, std::string> values;
    std::string address;
    int32_t waitFactor;
  } rows[] = {
      {"both set", {{"IP", "material.school"}, {"TimeOut", "3"}}, "material.school", 3},
      {"nothing set", {}, "127.0.0.1", 1},
      {"empty address", {{"IP", ""}, {"TimeOut", "2"}}, "127.0.0.1", 2},
      {"blanks around the number", {{"IP", "10.0.0.5"}, {"TimeOut", " 12 "}}, "10.0.0.5", 12},
      {"plus sign", {{"TimeOut", "+4"}}, "127.0.0.1", 4},
      {"zero", {{"TimeOut", "0"}}, "127.0.0.1", 0},
      {"not a number", {{"TimeOut", "three"}}, "127.0.0.1", 1},
      {"trailing junk", {{"TimeOut", "3s"}}, "127.0.0.1", 1},
      {"empty number", {{"TimeOut", ""}}, "127.0.0.1", 1},
      {"signs doubled", {{"TimeOut", "+-3"}}, "127.0.0.1", 1},
      {"beyond 32 bits", {{"TimeOut", "4294967296"}}, "127.0.0.1", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ServerSettings settings = ReadServerSettings(ValuesOf(row.values));
    EXPECT_EQ(settings.address, row.address);
    EXPECT_EQ(settings.waitFactor, row.waitFactor);
  }
}

TEST(ReadDownloadLimit, MegabytesWithTheLargestPackageAsDefault) {
  const struct {
    const char* name;
    std::map<std::string, std::string> values;
    int64_t bytes;
  } rows[] = {
      {"set", {{"MaxDownloadMB", "300"}}, int64_t{300} << 20},
      {"not set", {}, int64_t{2048} << 20},
      {"zero", {{"MaxDownloadMB", "0"}}, int64_t{2048} << 20},
      {"negative", {{"MaxDownloadMB", "-5"}}, int64_t{2048} << 20},
      {"not a number", {{"MaxDownloadMB", "lots"}}, int64_t{2048} << 20},
      {"above 2 GB still counts", {{"MaxDownloadMB", "8192"}}, int64_t{8192} << 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadDownloadLimit(ValuesOf(row.values)), row.bytes);
  }
}

}  // namespace
}  // namespace common
