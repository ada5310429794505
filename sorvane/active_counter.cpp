// The control's counter in the shared registry key.
#include "sorvane/active_counter.h"

#include "common/server_settings.h"
#include "platform/core/decimal_text.h"
#include "platform/registry/registry.h"

namespace sorvane {
namespace {

namespace reg = platform::registry;
constexpr reg::Hive kHive = reg::Hive::kCurrentUser;
constexpr const char* kKey = common::kViewerRegistryKey;
constexpr const char* kValue = "CurActive";

// ParseDecimalInt32 gives no value for text that is not decimal; the text itself is then kept for
// NotANumberMessage.
CounterRead Parse(const std::string& text) {
  CounterRead read;
  read.value = platform::ParseDecimalInt32(text);
  if (!read.value) read.badText = text;
  return read;
}

}  // namespace

std::string NotANumberMessage(const std::string& text) {
  return "CurActive: '" + text + "' is not a valid integer value";
}

CounterRead ActiveCounter::ReadAtCreation() {
  reg::CreateKey(kHive, kKey);
  // A missing value and an empty one both read as empty text and become "0"; the key is created
  // first so that write has a place.
  const std::string text = reg::ReadString(kHive, kKey, kValue).value_or(std::string());
  if (text.empty()) {
    reg::WriteString(kHive, kKey, kValue, "0");
    return CounterRead{0, {}};
  }
  return Parse(text);
}

void ActiveCounter::Reset() { reg::WriteString(kHive, kKey, kValue, "0"); }

CounterRead ActiveCounter::ReadForBrowse() {
  const std::string text = reg::ReadString(kHive, kKey, kValue).value_or(std::string());
  if (text.empty()) {
    // Unlike ReadAtCreation, a missing key is not created; "0" is written only into a key that
    // exists.
    if (reg::KeyExists(kHive, kKey)) reg::WriteString(kHive, kKey, kValue, "0");
    return CounterRead{0, {}};
  }
  return Parse(text);
}

void ActiveCounter::Write(int value) {
  reg::WriteString(kHive, kKey, kValue, std::to_string(value));
}

CounterRead ActiveCounter::CountDown() {
  CounterRead read;
  // One locked change: two controls closing at once both count.
  reg::ModifyHive(kHive, [&read](reg::HiveTree& tree) {
    const reg::RegistryValue* value = tree.FindValue(kKey, kValue);
    // A value of another type counts as empty, and empty text is parsed as "0".
    const std::string text = value != nullptr && value->type == reg::RegistryValue::Type::kString
                                 ? value->text
                                 : std::string();
    read = Parse(text.empty() ? std::string("0") : text);
    if (!read.ok()) {
      read.badText = text;
      // SetString is skipped on this path, so text that is not a number stays as it was.
      return false;
    }
    // Counts down with a floor: "2" becomes "1", and "0" is written back as "0".
    if (*read.value > 0) --*read.value;
    tree.SetString(kKey, kValue, std::to_string(*read.value));
    return true;
  });
  return read;
}

}  // namespace sorvane
