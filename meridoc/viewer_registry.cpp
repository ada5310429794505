// The viewer's registry values on the per-user registry store.
#include "meridoc/viewer_registry.h"

#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/decimal_text.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

namespace reg = platform::registry;
constexpr reg::Hive kHive = reg::Hive::kCurrentUser;
constexpr const char* kKey = common::kViewerRegistryKey;

// A missing value and a non-string value, such as a DWORD, both give the empty string, so callers
// cannot tell either apart from an empty string value.
std::string ReadValue(const reg::HiveTree& tree, std::string_view name) {
  const reg::RegistryValue* value = tree.FindValue(kKey, name);
  return value != nullptr && value->type == reg::RegistryValue::Type::kString ? value->text
                                                                              : std::string();
}

// Missing or non-numeric text counts as 0: "2" gives 2, "abc" gives 0.
int CountIn(const reg::HiveTree& tree) {
  return platform::ParseDecimalInt32(ReadValue(tree, kOpenCountValue)).value_or(0);
}

}  // namespace

// No range check is made: slot 4 gives "FileName4".
std::string SlotFileValueName(int slot) { return "FileName" + std::to_string(slot); }

// One ModifyHive change. The kept settings are copied out before DeleteKeyTree, because deleting
// the key drops them too.
bool ViewerRegistry::Reset() {
  return reg::ModifyHive(kHive, [](reg::HiveTree& tree) {
           std::vector<reg::RegistryValue> kept;
           for (const char* name : {common::kServerAddressValue, common::kWaitFactorValue,
                                    kNetUserValue, kDialogFolderValue})
             if (const reg::RegistryValue* value = tree.FindValue(kKey, name))
               kept.push_back(*value);
           tree.DeleteKeyTree(kKey);
           tree.CreateKey(kKey);
           tree.SetString(kKey, kOpenCountValue, "0");
           // Each kept value keeps its kind: string values are written back as strings, and every
           // other type is written back as a DWORD from `value.dword`.
           for (const reg::RegistryValue& value : kept) {
             if (value.type == reg::RegistryValue::Type::kString)
               tree.SetString(kKey, value.name, value.text);
             else
               tree.SetDword(kKey, value.name, value.dword);
           }
           return true;
         }) == reg::Status::kOk;
}

int ViewerRegistry::ReadOpenCount() const { return CountIn(reg::ReadHive(kHive)); }

// Compares the raw text, unlike ReadOpenCount. A missing value or "abc" reads as count 0 there but
// gives false here.
bool ViewerRegistry::IsFirstWindow() const {
  return reg::ReadString(kHive, kKey, kOpenCountValue) == std::optional<std::string>("0");
}

// Reads one snapshot of the hive and checks slots 1 to 3 in order, so when two slots hold the same
// file, the lower slot is returned.
std::optional<int> ViewerRegistry::FindSlotShowing(std::string_view file) const {
  const reg::HiveTree tree = reg::ReadHive(kHive);
  for (int slot = 1; slot <= kWindowSlots; ++slot) {
    const reg::RegistryValue* value = tree.FindValue(kKey, SlotFileValueName(slot));
    if (value != nullptr && value->type == reg::RegistryValue::Type::kString &&
        platform::EqualsIgnoringAsciiCase(value->text, file))
      return slot;
  }
  return std::nullopt;
}

std::optional<int> ViewerRegistry::RegisterWindow(std::string_view file) {
  int chosen = 1;
  const reg::Status status = reg::ModifyHive(kHive, [&](reg::HiveTree& tree) {
    // The count rises even when no slot is free. With three slots filled and "opennum" = "3", it
    // becomes "4" and slot 1 is overwritten.
    tree.SetString(kKey, kOpenCountValue, std::to_string(CountIn(tree) + 1));
    // Reset inside the lambda, so `chosen` depends only on the tree of this run of the lambda.
    chosen = 1;
    for (int slot = 1; slot <= kWindowSlots; ++slot) {
      if (tree.FindValue(kKey, SlotFileValueName(slot)) == nullptr) {
        chosen = slot;
        break;
      }
    }
    tree.SetString(kKey, SlotFileValueName(chosen), file);
    return true;
  });
  // On a failed change, the slot computed in the lambda is discarded.
  if (status != reg::Status::kOk) return std::nullopt;
  return chosen;
}

// With "opennum" = "1", FileName<slot> is deleted and "0" is written and returned. With "0" or
// non-numeric text, "0" is written.
int ViewerRegistry::UnregisterWindow(int slot) {
  int count = 0;
  reg::ModifyHive(kHive, [&](reg::HiveTree& tree) {
    count = CountIn(tree);
    tree.DeleteValue(kKey, SlotFileValueName(slot));
    if (count > 0) --count;
    tree.SetString(kKey, kOpenCountValue, std::to_string(count));
    return true;
  });
  return count;
}

std::string ViewerRegistry::ReadNetUser() const {
  return reg::ReadString(kHive, kKey, kNetUserValue).value_or(std::string());
}

void ViewerRegistry::WriteNetUser(std::string_view user) {
  reg::WriteString(kHive, kKey, kNetUserValue, user);
}

std::optional<common::ServerSettings> ViewerRegistry::ReadServerSettings() const {
  // Making the key first lets a first run read an empty key instead of failing; if the key cannot
  // be made, the result is nullopt.
  if (reg::CreateKey(kHive, kKey) != reg::Status::kOk) return std::nullopt;
  const reg::HiveTree tree = reg::ReadHive(kHive);
  // With no school settings file, an empty SettingsFile is used as the second reader.
  const std::optional<std::filesystem::path> schoolFile = common::FindSchoolSettingsFile();
  const common::SettingsFile school =
      schoolFile ? common::SettingsFile::Read(*schoolFile) : common::SettingsFile();
  return common::ReadServerSettings(
      [&](std::string_view name) -> std::optional<std::string> {
        const reg::RegistryValue* value = tree.FindValue(kKey, name);
        if (value == nullptr || value->type != reg::RegistryValue::Type::kString)
          return std::nullopt;
        return value->text;
      },
      school.Reader());
}

bool ViewerRegistry::WriteServerAddress(std::string_view address) {
  return reg::WriteString(kHive, kKey, common::kServerAddressValue, address) == reg::Status::kOk;
}

std::string ViewerRegistry::ReadDialogFolder() const {
  return reg::ReadString(kHive, kKey, kDialogFolderValue).value_or(std::string());
}

void ViewerRegistry::WriteDialogFolder(std::string_view folder) {
  reg::WriteString(kHive, kKey, kDialogFolderValue, folder);
}

}  // namespace meridoc
