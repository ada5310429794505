// "CurActive": read at creation, before a browse and at destruction, with the rules each applies
// to a missing, empty or broken value.
#include <gtest/gtest.h>

#include "common/server_settings.h"
#include "platform/registry/registry.h"
#include "sorvane/active_counter.h"
#include "sorvane/tests/control_fixtures.h"

namespace sorvane {
namespace {

namespace reg = platform::registry;
constexpr auto kHive = reg::Hive::kCurrentUser;
constexpr const char* kKey = common::kViewerRegistryKey;

// Reads CurActive straight from the registry, so each row checks what the read left behind as well
// as what it returned; nullopt means the key is absent.
std::optional<std::string> Stored() { return reg::ReadString(kHive, kKey, "CurActive"); }

TEST(ActiveCounter, EachReadAppliesItsRules) {
  const std::optional<std::string> missing;
  const struct {
    const char* name;
    std::optional<std::string> before;  // nullopt: the key does not exist
    // A pointer to member function lets one loop drive all three reads: each row picks
    // ReadAtCreation, ReadForBrowse or CountDown.
    CounterRead (ActiveCounter::*read)();
    // nullopt means the read refused the stored text; those rows then expect badText to equal the
    // value that was written before.
    std::optional<int> value;
    std::optional<std::string> after;
  } rows[] = {
      {"creation makes the key", missing, &ActiveCounter::ReadAtCreation, 0, "0"},
      {"creation fills an empty value", "", &ActiveCounter::ReadAtCreation, 0, "0"},
      {"creation keeps a number", "2", &ActiveCounter::ReadAtCreation, 2, "2"},
      {"creation refuses text", "zwei", &ActiveCounter::ReadAtCreation, std::nullopt, "zwei"},
      {"browse does not make the key", missing, &ActiveCounter::ReadForBrowse, 0, missing},
      {"browse fills an empty value", "", &ActiveCounter::ReadForBrowse, 0, "0"},
      {"browse reads a number", " 3 ", &ActiveCounter::ReadForBrowse, 3, " 3 "},
      {"browse refuses text", "3x", &ActiveCounter::ReadForBrowse, std::nullopt, "3x"},
      {"destruction counts down", "2", &ActiveCounter::CountDown, 1, "1"},
      {"destruction never below 0", "0", &ActiveCounter::CountDown, 0, "0"},
      {"destruction keeps a negative value", "-2", &ActiveCounter::CountDown, -2, "-2"},
      {"destruction of an emptied key", "", &ActiveCounter::CountDown, 0, "0"},
      {"destruction refuses text", "x", &ActiveCounter::CountDown, std::nullopt, "x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh fixture per row gives each row its own private per-user root, so a row without a
    // before value really starts with no key.
    testing::UserRootFixture root;
    if (row.before) {
      ASSERT_EQ(reg::WriteString(kHive, kKey, "CurActive", *row.before), reg::Status::kOk);
    }
    ActiveCounter counter;
    const CounterRead read = (counter.*row.read)();
    EXPECT_EQ(read.value, row.value);
    // Only refused rows compare badText, and every refused row has a before value, so
    // dereferencing row.before holds.
    if (!row.value) {
      EXPECT_EQ(read.badText, *row.before);
    }
    // For example, "destruction counts down" starts at "2", returns 1 and leaves "1". A browse on
    // a missing key returns 0 but leaves the key missing, while creation writes "0".
    EXPECT_EQ(Stored(), row.after);
  }
}

}  // namespace
}  // namespace sorvane
