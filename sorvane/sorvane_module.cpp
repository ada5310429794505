// The control module's four entry points: the class factory of SorvanX, the unload check, and
// self-registration of the control and its type library.
#include <filesystem>

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "sorvane/sorvan_x_control.h"
#include "sorvane/sorvane_interfaces.h"

namespace sorvane {
namespace {

namespace com = platform::com;

constexpr com::ClassEntry kClasses[] = {{CLSID_SorvanX, &SorvanXControl::CreateInstance}};

constexpr com::InterfaceRegistration kInterfaces[] = {
    {ISorvanX::kIid, "ISorvanX"},
    {DIID_ISorvanXEvents, "ISorvanXEvents"},
};

constexpr com::TypeLibRegistration kTypeLib{.libid = LIBID_Sorvane,
                                            .majorVersion = kLibMajorVersion,
                                            .minorVersion = kLibMinorVersion,
                                            .helpString = "Sorvane Library",
                                            .flags = kControlLibraryFlag,
                                            .interfaces = kInterfaces};

com::ClassRegistration ControlRegistration(const std::string& toolboxBitmap) {
  return com::ClassRegistration{.clsid = CLSID_SorvanX,
                                .description = "SorvanX Control 2.0",
                                .progId = kProgId,
                                .versionIndependentProgId = {},
                                .threadingModel = "Apartment",
                                .typeLib = LIBID_Sorvane,
                                .isControl = true,
                                .miscStatus = kMiscStatus,
                                .toolboxBitmap = toolboxBitmap,
                                .version = "2.0"};
}

}  // namespace
}  // namespace sorvane

QELDA_COM_EXPORT platform::com::HRESULT DllGetClassObject(platform::com::REFCLSID clsid,
                                                          platform::com::REFIID iid,
                                                          void** object) {
  return platform::com::GetClassObject(sorvane::kClasses, clsid, iid, object);
}

// The module stays for the life of the process once loaded: Qt keeps the type information of
// its widget classes and may still hold queued calls into its code after the last object went.
QELDA_COM_EXPORT platform::com::HRESULT DllCanUnloadNow() { return platform::com::S_FALSE; }

QELDA_COM_EXPORT platform::com::HRESULT DllUnregisterServer();

QELDA_COM_EXPORT platform::com::HRESULT DllRegisterServer() {
  const std::filesystem::path modulePath =
      platform::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  if (modulePath.empty()) return platform::com::SELFREG_E_CLASS;
  // The toolbox bitmap is resource 1 of the module.
  const std::string bitmap = modulePath.string() + ", 1";
  platform::com::HRESULT hr =
      platform::com::RegisterClass(sorvane::ControlRegistration(bitmap), modulePath);
  if (platform::com::SUCCEEDED(hr))
    hr = platform::com::RegisterTypeLib(sorvane::kTypeLib, modulePath);
  // Leave no half registration behind.
  if (platform::com::FAILED(hr)) DllUnregisterServer();
  return hr;
}

QELDA_COM_EXPORT platform::com::HRESULT DllUnregisterServer() {
  platform::com::HRESULT result =
      platform::com::UnregisterClass(sorvane::ControlRegistration(std::string()));
  const platform::com::HRESULT hr = platform::com::UnregisterTypeLib(sorvane::kTypeLib);
  if (platform::com::FAILED(hr) && platform::com::SUCCEEDED(result)) result = hr;
  return result;
}
