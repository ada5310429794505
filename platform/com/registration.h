// Self-registration: what a component's DllRegisterServer / DllUnregisterServer write into and
// remove from HKEY_CLASSES_ROOT of the registry store ("key = value" is a key's default value).
// For one class:
//
//   <ProgID> = description, with <ProgID>\CLSID = {clsid}
//   <VersionIndependentProgID> = description, with ...\CLSID = {clsid}, ...\CurVer = <ProgID>
//   CLSID\{clsid} = description, with the sub-keys
//     ProgID = <ProgID>, VersionIndependentProgID = <...>, Programmable (empty key),
//     InprocServer32 = module path (and its value ThreadingModel), TypeLib = {libid},
//     and for controls Control (empty), MiscStatus = "0" with MiscStatus\1 = the status,
//     ToolboxBitmap32, Version
//
// and for a type library:
//
//   TypeLib\{libid}\<major>.<minor> = help string, with the sub-keys FLAGS = flags,
//     0\linux64 = module path, HELPDIR = module folder
//   Interface\{iid} = name, with TypeLib = {libid} (and its value Version) and
//     ProxyStubClsid32 = the automation marshaler
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "platform/com/com_abi.h"

namespace platform::com {

// Filled with designated initializers; members left out keep their defaults.
struct ClassRegistration {
  CLSID clsid{};
  std::string_view description{};               // "connection Class"
  std::string_view progId{};                    // "Pelloq.connection.1"; empty: none
  std::string_view versionIndependentProgId{};  // "Pelloq.connection"; empty: none
  std::string_view threadingModel = "Apartment";
  std::optional<GUID> typeLib{};  // LIBID
  // ActiveX controls only.
  bool isControl = false;
  DWORD miscStatus = 0;
  std::string_view toolboxBitmap{};  // e.g. "<module path>, 1"; empty: none
  std::string_view version{};        // "1.0"; empty: none
};

struct InterfaceRegistration {
  IID iid{};
  std::string_view name{};  // "Iconnection"
};

struct TypeLibRegistration {
  GUID libid{};
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  std::string_view helpString{};  // "pelloq 1.0 Type Library"
  DWORD flags = 0;                // 2: a control library
  std::span<const InterfaceRegistration> interfaces{};
};

// Writes the class's entries for the module at `modulePath` in one change of the store.
// SELFREG_E_CLASS when the store cannot be written (nothing is then changed).
HRESULT RegisterClass(const ClassRegistration& entry, const std::filesystem::path& modulePath);
// Removes the ProgID keys (only those whose CLSID is this class) and CLSID\{clsid}; the CLSID
// root stays. Missing entries are not an error.
HRESULT UnregisterClass(const ClassRegistration& entry);
// SELFREG_E_TYPELIB when the store cannot be written.
HRESULT RegisterTypeLib(const TypeLibRegistration& entry, const std::filesystem::path& modulePath);
// Removes this version of the library (the LIBID key when no version is left) and its
// interfaces' keys.
HRESULT UnregisterTypeLib(const TypeLibRegistration& entry);

// The file of the module (shared object or program) that contains `address`; in a component,
// ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)) is its own path. Empty when
// unknown.
std::filesystem::path ModulePathOf(const void* address);

}  // namespace platform::com
