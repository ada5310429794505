// A tiny component module for the loader tests: the test objects behind the four exports.
#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/com/tests/test_objects.h"

using namespace platform::com;
using namespace platform::com::test;

namespace {

// GetClassObject looks the requested CLSID up here, and a CLSID missing from this table gets
// CLASS_E_CLASSNOTAVAILABLE in the loader tests.
constexpr ClassEntry kClasses[] = {
    {CLSID_Calculator, &Calculator::Create<>},
    {CLSID_Notifier, &Notifier::Create<>},
};

constexpr GUID kLibId = {
    0x5E1A7C50, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xC0}};

// Each class is written under its CLSID and under both ProgIDs, and both classes name kLibId as
// their type library.
constexpr ClassRegistration kRegistrations[] = {
    {.clsid = CLSID_Calculator,
     .description = "Calculator Class",
     .progId = "QeldaTest.Calculator.1",
     .versionIndependentProgId = "QeldaTest.Calculator",
     .typeLib = kLibId},
    {.clsid = CLSID_Notifier,
     .description = "Notifier Class",
     .progId = "QeldaTest.Notifier.1",
     .versionIndependentProgId = "QeldaTest.Notifier",
     .typeLib = kLibId},
};

// The interfaces registered together with the type library, each under its IID and name.
constexpr InterfaceRegistration kInterfaces[] = {
    {ICalculator::kIid, "ICalculator"},
    {INotifier::kIid, "INotifier"},
};

constexpr TypeLibRegistration kTypeLib{
    .libid = kLibId, .helpString = "QeldaTest 1.0 Type Library", .interfaces = kInterfaces};

}  // namespace

QELDA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(kClasses, clsid, iid, object);
}

QELDA_COM_EXPORT HRESULT DllCanUnloadNow() { return CanUnloadModule(); }

QELDA_COM_EXPORT HRESULT DllRegisterServer() {
  // The path comes from the address of this very function, so the registry names the file this
  // code was loaded from, whatever path the caller used to load it.
  const std::filesystem::path self =
      ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  for (const ClassRegistration& entry : kRegistrations) {
    const HRESULT hr = RegisterClass(entry, self);
    // Stops at the first class that fails, which also leaves the type library unregistered.
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLib(kTypeLib, self);
}

QELDA_COM_EXPORT HRESULT DllUnregisterServer() {
  // Removal runs in the reverse order of registration and does not stop at a failure: every class
  // is still tried, and the last failure is the result returned.
  HRESULT result = UnregisterTypeLib(kTypeLib);
  for (const ClassRegistration& entry : kRegistrations) {
    const HRESULT hr = UnregisterClass(entry);
    if (FAILED(hr)) result = hr;
  }
  return result;
}
