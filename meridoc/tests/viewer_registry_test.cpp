// The viewer's registry values: reset, counts, takenSlots, and several processes changing them at
// once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST_F(ViewerRegistryTest, ResetDropsEveryValueAndLeavesACountOfZero) {
  for (const char* name :
       {"opennum", "FileName1", "FileName2", "FileName3", "IP", "TimeOut", "pkgUser", "CurActive"})
    ASSERT_EQ(reg::WriteString(kHive, kKey, name, "7"), reg::Status::kOk);
  ASSERT_EQ(reg::CreateKey(kHive, std::string(kKey) + "\\Sub"), reg::Status::kOk);

  ASSERT_TRUE(m_registry.Reset());
  const std::vector<reg::RegistryValue> values = reg::EnumerateValues(kHive, kKey);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "opennum");
  EXPECT_EQ(values[0].text, "0");
  EXPECT_TRUE(reg::EnumerateSubKeys(kHive, kKey).empty());
  EXPECT_TRUE(m_registry.IsFirstWindow());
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
