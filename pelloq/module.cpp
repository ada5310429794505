// The module's four entry points: class factories for both classes, the unload check, and
// self-registration of the classes and the type library.
#include <array>

#include "pelloq/connection_object.h"
#include "pelloq/pelloq_interfaces.h"
#include "pelloq/recordset_object.h"
#include "platform/com/class_factory.h"
#include "platform/com/registration.h"

namespace pelloq {
namespace {

using platform::com::ClassEntry;
using platform::com::ClassRegistration;
using platform::com::FAILED;
using platform::com::InterfaceRegistration;
using platform::com::REFCLSID;
using platform::com::REFIID;
using platform::com::S_OK;
using platform::com::TypeLibRegistration;

// The client library keeps no state, so every object can share one caller of it.
TesslinkLibrary g_tesslink;

// Both factories hand every new object the same module-wide client caller.
HRESULT CreateConnection(IUnknown* outer, REFIID iid, void** object) {
  return ConnectionObject::Create(outer, iid, object, g_tesslink);
}

HRESULT CreateRecordset(IUnknown* outer, REFIID iid, void** object) {
  return RecordsetObject::Create(outer, iid, object, g_tesslink);
}

// DllGetClassObject looks up a requested class identity in this table to find its factory.
constexpr ClassEntry kClasses[] = {
    {CLSID_connection, &CreateConnection},
    {CLSID_recordset, &CreateRecordset},
};

// Both classes register the same type library, and both use the Apartment threading model.
constexpr std::array kClassRegistrations{
    ClassRegistration{.clsid = CLSID_connection,
                      .description = "connection Class",
                      .progId = "Pelloq.connection.1",
                      .versionIndependentProgId = "Pelloq.connection",
                      .threadingModel = "Apartment",
                      .typeLib = LIBID_PELLOQLib},
    ClassRegistration{.clsid = CLSID_recordset,
                      .description = "recordset Class",
                      .progId = "Pelloq.recordset.1",
                      .versionIndependentProgId = "Pelloq.recordset",
                      .threadingModel = "Apartment",
                      .typeLib = LIBID_PELLOQLib},
};

// These interfaces are registered under the type library so marshalling can find them.
constexpr InterfaceRegistration kInterfaces[] = {
    {Iconnection::kIid, "Iconnection"},
    {Irecordset::kIid, "Irecordset"},
};

// Version 1.0 matches the library identity declared with the interfaces.
constexpr TypeLibRegistration kTypeLib{.libid = LIBID_PELLOQLib,
                                       .majorVersion = 1,
                                       .minorVersion = 0,
                                       .helpString = "pelloq 1.0 Type Library",
                                       .interfaces = kInterfaces};

}  // namespace
}  // namespace pelloq

// A class identity that is not in kClasses is answered by the platform's lookup.
QELDA_COM_EXPORT platform::com::HRESULT DllGetClassObject(platform::com::REFCLSID clsid,
                                                          platform::com::REFIID iid,
                                                          void** object) {
  return platform::com::GetClassObject(pelloq::kClasses, clsid, iid, object);
}

QELDA_COM_EXPORT platform::com::HRESULT DllCanUnloadNow() {
  return platform::com::CanUnloadModule();
}

// This is declared ahead of its definition because DllRegisterServer calls it to undo a partial
// registration.
QELDA_COM_EXPORT platform::com::HRESULT DllUnregisterServer();

QELDA_COM_EXPORT platform::com::HRESULT DllRegisterServer() {
  // The path comes from an address inside this module, so it names this module and not the process
  // that loads it.
  const std::filesystem::path modulePath =
      platform::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  // Without a path nothing is registered, and the call fails.
  if (modulePath.empty()) return platform::com::SELFREG_E_CLASS;
  platform::com::HRESULT hr = platform::com::S_OK;
  // Registration stops at the first class that fails.
  for (const platform::com::ClassRegistration& entry : pelloq::kClassRegistrations) {
    hr = platform::com::RegisterClass(entry, modulePath);
    if (platform::com::FAILED(hr)) break;
  }
  // The type library is registered only when every class succeeded.
  if (platform::com::SUCCEEDED(hr))
    hr = platform::com::RegisterTypeLib(pelloq::kTypeLib, modulePath);
  // Leave no half registration behind.
  if (platform::com::FAILED(hr)) DllUnregisterServer();
  // The registration failure is returned, and any result of the undo is dropped.
  return hr;
}

// Unregistration goes on past failures. For example, if the first class fails with X and the type
// library with Y, X is returned.
QELDA_COM_EXPORT platform::com::HRESULT DllUnregisterServer() {
  platform::com::HRESULT result = platform::com::S_OK;
  // Remove all that can be removed, and report the first failure.
  for (const platform::com::ClassRegistration& entry : pelloq::kClassRegistrations) {
    const platform::com::HRESULT hr = platform::com::UnregisterClass(entry);
    if (platform::com::FAILED(hr) && result == platform::com::S_OK) result = hr;
  }
  const platform::com::HRESULT hr = platform::com::UnregisterTypeLib(pelloq::kTypeLib);
  if (platform::com::FAILED(hr) && result == platform::com::S_OK) result = hr;
  return result;
}
