// Writing and removing a component's classes and type library in HKEY_CLASSES_ROOT.
#include "platform/com/registration.h"

#include <dlfcn.h>

#include <string>

#include "platform/com/guid_text.h"
#include "platform/registry/registry.h"

namespace platform::com {

namespace {

using platform::registry::Hive;
using platform::registry::HiveTree;
using platform::registry::ModifyHive;
using platform::registry::Status;

// The automation marshaler every dual interface names as its proxy/stub class.
constexpr GUID kAutomationMarshaler = {0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The sub-key of a type library version that names its file on this platform.
constexpr std::string_view kTypeLibPlatformKey = "0\\linux64";

// Joins key path segments with one backslash: Join("CLSID\{clsid}", "InprocServer32") gives
// CLSID\{clsid}\InprocServer32.
std::string Join(std::string_view a, std::string_view b) {
  std::string path(a);
  path += '\\';
  path += b;
  return path;
}

std::string ClassKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

// Decimal parts, so major 1 minor 10 gives "1.10", distinct from "1.1".
std::string VersionText(WORD major, WORD minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

void WriteProgId(HiveTree& tree, std::string_view progId, const ClassRegistration& entry,
                 std::string_view currentVersion) {
  // An empty ProgID writes nothing, which is how a class registers without one.
  if (progId.empty()) return;
  tree.SetString(progId, "", entry.description);
  tree.SetString(Join(progId, "CLSID"), "", GuidToString(entry.clsid));
  // CurVer is written only when a versioned ProgID is passed in.
  if (!currentVersion.empty()) tree.SetString(Join(progId, "CurVer"), "", currentVersion);
}

// Deletes a ProgID key only when it names this class: another component may own the name now.
void RemoveProgId(HiveTree& tree, std::string_view progId, const CLSID& clsid) {
  if (progId.empty()) return;
  const registry::RegistryValue* named = tree.FindValue(Join(progId, "CLSID"), "");
  // Equality is on text, so only a CLSID value spelled exactly as GuidToString prints it lets the
  // key be deleted; a missing or different value keeps it.
  if (named != nullptr && named->text == GuidToString(clsid)) tree.DeleteKeyTree(progId);
}

}  // namespace

HRESULT RegisterClass(const ClassRegistration& entry, const std::filesystem::path& modulePath) {
  const std::string classKey = ClassKey(entry.clsid);
  const Status status = ModifyHive(Hive::kClassesRoot, [&](HiveTree& tree) {
    const bool hasBothProgIds = !entry.progId.empty() && !entry.versionIndependentProgId.empty();
    WriteProgId(tree, entry.progId, entry, {});
    // With both names, e.g. "Pelloq.connection.1" and "Pelloq.connection", the latter gets CurVer
    // = "Pelloq.connection.1"; with only one name no CurVer is written.
    WriteProgId(tree, entry.versionIndependentProgId, entry, hasBothProgIds ? entry.progId : "");

    tree.SetString(classKey, "", entry.description);
    if (!entry.progId.empty()) tree.SetString(Join(classKey, "ProgID"), "", entry.progId);
    if (!entry.versionIndependentProgId.empty())
      tree.SetString(Join(classKey, "VersionIndependentProgID"), "",
                     entry.versionIndependentProgId);
    tree.CreateKey(Join(classKey, "Programmable"));
    const std::string server = Join(classKey, "InprocServer32");
    // This default value is what FindInprocServer reads to locate the module for loading.
    tree.SetString(server, "", modulePath.string());
    tree.SetString(server, "ThreadingModel", entry.threadingModel);
    if (entry.typeLib) tree.SetString(Join(classKey, "TypeLib"), "", GuidToString(*entry.typeLib));
    if (entry.isControl) {
      tree.CreateKey(Join(classKey, "Control"));
      tree.SetString(Join(classKey, "MiscStatus"), "", "0");
      // miscStatus is written as decimal text, e.g. 131473 becomes "131473".
      tree.SetString(Join(classKey, "MiscStatus\\1"), "", std::to_string(entry.miscStatus));
    }
    if (!entry.toolboxBitmap.empty())
      tree.SetString(Join(classKey, "ToolboxBitmap32"), "", entry.toolboxBitmap);
    if (!entry.version.empty()) tree.SetString(Join(classKey, "Version"), "", entry.version);
    return true;
  });
  // Any status but kOk maps to SELFREG_E_CLASS.
  return status == Status::kOk ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterClass(const ClassRegistration& entry) {
  const Status status = ModifyHive(Hive::kClassesRoot, [&](HiveTree& tree) {
    RemoveProgId(tree, entry.progId, entry.clsid);
    RemoveProgId(tree, entry.versionIndependentProgId, entry.clsid);
    // Deleting the whole CLSID\{clsid} tree also removes every sub-key written by RegisterClass,
    // whatever the entry's fields now are.
    tree.DeleteKeyTree(ClassKey(entry.clsid));
    return true;
  });
  return status == Status::kOk ? S_OK : SELFREG_E_CLASS;
}

HRESULT RegisterTypeLib(const TypeLibRegistration& entry, const std::filesystem::path& modulePath) {
  const std::string libid = GuidToString(entry.libid);
  // For version 1.0 this is TypeLib\{libid}\1.0, under which all library values go.
  const std::string versionKey =
      "TypeLib\\" + libid + "\\" + VersionText(entry.majorVersion, entry.minorVersion);
  const Status status = ModifyHive(Hive::kClassesRoot, [&](HiveTree& tree) {
    tree.SetString(versionKey, "", entry.helpString);
    tree.SetString(Join(versionKey, "FLAGS"), "", std::to_string(entry.flags));
    // Joined with the platform key this is TypeLib\{libid}\1.0\0\linux64.
    tree.SetString(Join(versionKey, kTypeLibPlatformKey), "", modulePath.string());
    // The folder of the module, from parent_path.
    tree.SetString(Join(versionKey, "HELPDIR"), "", modulePath.parent_path().string());
    for (const InterfaceRegistration& item : entry.interfaces) {
      const std::string key = "Interface\\" + GuidToString(item.iid);
      tree.SetString(key, "", item.name);
      // Every listed interface names the same automation marshaler, whatever the interface.
      tree.SetString(Join(key, "ProxyStubClsid32"), "", GuidToString(kAutomationMarshaler));
      tree.SetString(Join(key, "TypeLib"), "", libid);
      // Version is a named value on the same TypeLib sub-key whose default holds the LIBID.
      tree.SetString(Join(key, "TypeLib"), "Version",
                     VersionText(entry.majorVersion, entry.minorVersion));
    }
    return true;
  });
  return status == Status::kOk ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT UnregisterTypeLib(const TypeLibRegistration& entry) {
  const std::string libKey = "TypeLib\\" + GuidToString(entry.libid);
  const Status status = ModifyHive(Hive::kClassesRoot, [&](HiveTree& tree) {
    tree.DeleteKeyTree(Join(libKey, VersionText(entry.majorVersion, entry.minorVersion)));
    // Order matters: the version key goes first, so a library with only this version leaves an
    // empty LIBID key, which is then removed; with 1.0 and 2.0 registered, removing 1.0 keeps
    // TypeLib\{libid}\2.0.
    if (tree.KeyExists(libKey) && tree.SubKeyNames(libKey).empty()) tree.DeleteKeyTree(libKey);
    // Each listed interface's key goes as a whole tree.
    for (const InterfaceRegistration& item : entry.interfaces)
      tree.DeleteKeyTree("Interface\\" + GuidToString(item.iid));
    return true;
  });
  return status == Status::kOk ? S_OK : SELFREG_E_TYPELIB;
}

std::filesystem::path ModulePathOf(const void* address) {
  Dl_info info{};
  // dladdr returns 0 when the address lies in no loaded object.
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
  // canonical resolves relative parts and symlinks; when it fails, the loader's own file name is
  // returned as it stands.
  return error ? std::filesystem::path(info.dli_fname) : path;
}

}  // namespace platform::com
