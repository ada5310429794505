// The material-server settings read from the viewer's registry values.
#include "common/server_settings.h"

#include <map>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace common {
namespace {

// The reader gives nullopt for a name not in the map, but an empty string for a name present with
// no value; the tests treat these separately.
RegistryValueReader ValuesOf(std::map<std::string, std::string> values) {
  // The map is moved into the lambda, so the reader keeps its values after ValuesOf returns.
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
  // The value is in megabytes and is shifted left by 20 to get bytes: 300 gives 314572800. Zero,
  // negative or non-numeric values give 2048 MB, and 8192 MB shows the result is computed in 64
  // bits.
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

TEST(ReadServerSettings, TheUsersValuesOverrideTheSchoolsDefaults) {
  // The second reader supplies fallbacks that are used wherever the first gives no usable value.
  const auto school = ValuesOf({{"IP", "material.school:8080"}, {"TimeOut", "4"}});
  // A user value that would itself fall back, such as an empty address or an unparsable number,
  // lets the school's value through instead. A user's zero counts as set.
  const struct {
    const char* name;
    std::map<std::string, std::string> user;
    std::string address;
    int32_t waitFactor;
  } rows[] = {
      {"the user has none", {}, "material.school:8080", 4},
      {"the user's own", {{"IP", "10.0.0.5"}, {"TimeOut", "2"}}, "10.0.0.5", 2},
      {"an empty address of the user's", {{"IP", ""}}, "material.school:8080", 4},
      {"a user's wait factor that is no number", {{"TimeOut", "soon"}}, "material.school:8080", 4},
      {"a user's zero", {{"TimeOut", "0"}}, "material.school:8080", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ServerSettings settings = ReadServerSettings(ValuesOf(row.user), school);
    EXPECT_EQ(settings.address, row.address);
    EXPECT_EQ(settings.waitFactor, row.waitFactor);
  }
  // A school file without the values leaves the built-in defaults.
  const ServerSettings bare = ReadServerSettings(ValuesOf({}), ValuesOf({{"TimeOut", "x"}}));
  // An unparsable school TimeOut falls back past the school to the built-in 1.
  EXPECT_EQ(bare.address, "127.0.0.1");
  EXPECT_EQ(bare.waitFactor, 1);
}

TEST(SchoolSettingsFile, ParsesNameValueLines) {
  // Parsing skips a leading UTF-8 byte order mark, lines starting with # or ;, and lines with no
  // equals sign. It trims blanks around names and values, matches names without regard to case,
  // and lets a later duplicate replace an earlier one.
  const SettingsFile file = SettingsFile::Parse(
      "\xEF\xBB\xBF# the school's material server\r\n"
      "; old comment\n"
      "  ip = material.school:8080 \r\n"
      "no equals sign here\n"
      "TimeOut=3\n"
      "TimeOut=5\n"
      "Empty=\n");
  EXPECT_EQ(file.Value("IP"), "material.school:8080");
  EXPECT_EQ(file.Value("timeout"), "5");
  EXPECT_EQ(file.Value("Empty"), "");
  EXPECT_EQ(file.Value("no equals sign here"), std::nullopt);
  EXPECT_EQ(file.Value("# the school's material server"), std::nullopt);
}

TEST(SchoolSettingsFile, IsTheFirstOneInTheConfigurationFolders) {
  testing_support::TempDir dir;
  // Each call writes a meridoc.conf inside a qelda subfolder of the named folder.
  const auto place = [&](const char* folder, const char* text) {
    std::filesystem::create_directories(dir / folder / "qelda");
    testing_support::WriteFileBytes(dir / folder / "qelda" / "meridoc.conf", text);
  };
  place("second", "IP=second.school\n");
  place("third", "IP=third.school\n");
  std::filesystem::create_directories(dir / "first");
  // The list is colon separated. Neither the empty entry, the relative entry nor first yields a
  // file, so second is found ahead of third.
  const std::string folders = (dir / "first").string() + "::relative:" + (dir / "second").string() +
                              ":" + (dir / "third").string();
  testing_support::ScopedEnv configDirs("XDG_CONFIG_DIRS", folders);
  const auto found = FindSchoolSettingsFile();
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir / "second" / "qelda" / "meridoc.conf");
  EXPECT_EQ(SettingsFile::Read(*found).Value("IP"), "second.school");

  testing_support::ScopedEnv none("XDG_CONFIG_DIRS", (dir / "first").string());
  EXPECT_EQ(FindSchoolSettingsFile(), std::nullopt);
  // Reading a missing file gives a settings file with no values rather than an error.
  EXPECT_EQ(SettingsFile::Read(dir / "missing.conf").Value("IP"), std::nullopt);
}

TEST(IsServerAddress, AcceptsHostsAndPortsOnly) {
  // A host name, IPv4 address or bracketed IPv6 address is accepted, optionally followed by a port
  // from 1 to 65535. Spaces, slashes, user parts, queries, fragments, schemes, a leading hyphen,
  // bad brackets and non-ASCII names are refused.
  const struct {
    const char* address;
    bool accepted;
  } rows[] = {
      {"127.0.0.1", true},
      {"material.school", true},
      {"material-2.school.local", true},
      {"10.1.2.3:8080", true},
      {"[::1]", true},
      {"[fe80::1]:8080", true},
      {"host:65535", true},
      {"", false},
      {"host:", false},
      {"host:0", false},
      {"host:65536", false},
      {"host:80a", false},
      {"host name", false},
      {"host/evil", false},
      {"user@host", false},
      {"host?x=1", false},
      {"host#x", false},
      {"http://host", false},
      {"-host", false},
      {"[::1", false},
      {"[::1]x", false},
      {"[]", false},
      {"主机", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsServerAddress(row.address), row.accepted) << row.address;
}

}  // namespace
}  // namespace common
