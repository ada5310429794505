// The viewer's registry values: reset, counts, takenSlots, and several processes changing them at
// once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "meridoc/tests/viewer_fixtures.h"
#include "meridoc/viewer_registry.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

namespace reg = platform::registry;
constexpr reg::Hive kHive = reg::Hive::kCurrentUser;
constexpr const char* kKey = "Software\\QELDA\\MERIDOC";

std::optional<std::string> Value(const char* name) { return reg::ReadString(kHive, kKey, name); }

class ViewerRegistryTest : public ::testing::Test {
 protected:
  testing::UserRootFixture m_root;
  ViewerRegistry m_registry;
};

TEST_F(ViewerRegistryTest, ResetDropsCountersAndSlotsAndKeepsTheUsersSettings) {
  for (const char* name : {"opennum", "FileName1", "FileName2", "FileName3", "CurActive", "IP",
                           "TimeOut", "pkgUser", "LastFolder"})
    ASSERT_EQ(reg::WriteString(kHive, kKey, name, std::string(name) + "-7"), reg::Status::kOk);
  ASSERT_EQ(reg::CreateKey(kHive, std::string(kKey) + "\\Sub"), reg::Status::kOk);

  ASSERT_TRUE(m_registry.Reset());
  std::map<std::string, std::string> values;
  for (const reg::RegistryValue& value : reg::EnumerateValues(kHive, kKey))
    values[value.name] = value.text;
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"opennum", "0"},
                                                        {"IP", "IP-7"},
                                                        {"TimeOut", "TimeOut-7"},
                                                        {"pkgUser", "pkgUser-7"},
                                                        {"LastFolder", "LastFolder-7"}}));
  EXPECT_TRUE(reg::EnumerateSubKeys(kHive, kKey).empty());
  EXPECT_TRUE(m_registry.IsFirstWindow());

  // From nothing: the key with its count alone.
  reg::DeleteKeyTree(kHive, kKey);
  ASSERT_TRUE(m_registry.Reset());
  ASSERT_EQ(reg::EnumerateValues(kHive, kKey).size(), 1u);
  EXPECT_EQ(Value("opennum"), "0");
}

TEST_F(ViewerRegistryTest, WindowsTakeTheFirstFreeSlotAndCountUpAndDown) {
  m_registry.Reset();
  EXPECT_EQ(m_registry.RegisterWindow("/m/a.pkg"), 1);
  EXPECT_FALSE(m_registry.IsFirstWindow());
  EXPECT_EQ(m_registry.RegisterWindow("/m/b.pkg"), 2);
  EXPECT_EQ(m_registry.RegisterWindow("/m/c.pkg"), 3);
  EXPECT_EQ(Value("opennum"), "3");

  // Slot 2 closes; the next window takes it again.
  EXPECT_EQ(m_registry.UnregisterWindow(2), 2);
  EXPECT_EQ(Value("FileName2"), std::nullopt);
  EXPECT_EQ(m_registry.RegisterWindow("/m/d.pkg"), 2);
  EXPECT_EQ(Value("FileName2"), "/m/d.pkg");
  EXPECT_EQ(m_registry.ReadOpenCount(), 3);

  // The file shown is found without regard to letter case.
  EXPECT_EQ(m_registry.FindSlotShowing("/M/D.PKG"), 2);
  EXPECT_EQ(m_registry.FindSlotShowing("/m/x.pkg"), std::nullopt);
}

TEST_F(ViewerRegistryTest, StaleValuesOfACrashedWindow) {
  // Three takenSlots taken but a count below three: the new window overwrites slot 1.
  ASSERT_EQ(reg::WriteString(kHive, kKey, "opennum", "2"), reg::Status::kOk);
  for (const char* name : {"FileName1", "FileName2", "FileName3"})
    reg::WriteString(kHive, kKey, name, "/old.pkg");
  EXPECT_EQ(m_registry.RegisterWindow("/new.pkg"), 1);
  EXPECT_EQ(Value("FileName1"), "/new.pkg");
  EXPECT_EQ(Value("opennum"), "3");
}

TEST_F(ViewerRegistryTest, CountsThatAreNotNumbersReadAsZeroAndNeverGoBelowZero) {
  const struct {
    const char* name;
    std::optional<const char*> stored;
    int read;
    const char* afterClose;
  } rows[] = {
      {"missing", std::nullopt, 0, "0"}, {"zero", "0", 0, "0"},      {"two", "2", 2, "1"},
      {"blanks around", " 2 ", 2, "1"},  {"letters", "two", 0, "0"}, {"negative", "-3", -3, "-3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    reg::DeleteKeyTree(kHive, kKey);
    if (row.stored) reg::WriteString(kHive, kKey, "opennum", *row.stored);
    EXPECT_EQ(m_registry.ReadOpenCount(), row.read);
    m_registry.UnregisterWindow(1);
    EXPECT_EQ(Value("opennum"), row.afterClose);
  }
}

TEST_F(ViewerRegistryTest, ServerSettingsAndNetworkUser) {
  reg::DeleteKeyTree(kHive, kKey);
  std::optional<common::ServerSettings> settings = m_registry.ReadServerSettings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->address, "127.0.0.1");
  EXPECT_EQ(settings->waitFactor, 1);
  EXPECT_TRUE(reg::KeyExists(kHive, kKey));

  reg::WriteString(kHive, kKey, "IP", "10.0.0.9:8080");
  reg::WriteString(kHive, kKey, "TimeOut", "3");
  settings = m_registry.ReadServerSettings();
  EXPECT_EQ(settings->address, "10.0.0.9:8080");
  EXPECT_EQ(settings->waitFactor, 3);

  // A school's default under the configuration folders; the user's own value wins over it.
  const std::filesystem::path school = m_root.Root() / "xdg";
  std::filesystem::create_directories(school / "qelda");
  testing_support::WriteFileBytes(school / "qelda" / "meridoc.conf",
                                  "IP=material.school\nTimeOut=5\n");
  const testing_support::ScopedEnv configDirs("XDG_CONFIG_DIRS", school.string());
  settings = m_registry.ReadServerSettings();
  EXPECT_EQ(settings->address, "10.0.0.9:8080");
  EXPECT_EQ(settings->waitFactor, 3);
  reg::DeleteValue(kHive, kKey, "IP");
  reg::DeleteValue(kHive, kKey, "TimeOut");
  settings = m_registry.ReadServerSettings();
  EXPECT_EQ(settings->address, "material.school");
  EXPECT_EQ(settings->waitFactor, 5);
  ASSERT_TRUE(m_registry.WriteServerAddress("10.0.0.7:8080"));
  EXPECT_EQ(m_registry.ReadServerSettings()->address, "10.0.0.7:8080");

  EXPECT_EQ(m_registry.ReadNetUser(), "");
  m_registry.WriteNetUser("张老师");
  EXPECT_EQ(Value("pkgUser"), "张老师");
  EXPECT_EQ(m_registry.ReadNetUser(), "张老师");
}

TEST_F(ViewerRegistryTest, WindowsStartingTogetherInSeveralProcessesTakeDifferentSlots) {
  m_registry.Reset();
  std::vector<pid_t> children;
  for (int i = 0; i < 3; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ViewerRegistry registry;
      const std::optional<int> slot = registry.RegisterWindow("/m/" + std::to_string(i) + ".pkg");
      _exit(slot ? *slot : 99);
    }
    children.push_back(pid);
  }
  std::set<int> takenSlots;
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    takenSlots.insert(WEXITSTATUS(status));
  }
  EXPECT_EQ(takenSlots, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(Value("opennum"), "3");
}

}  // namespace
}  // namespace meridoc
