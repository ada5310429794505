// Finding and loading components: a ProgID or CLSID is resolved through HKEY_CLASSES_ROOT of
// the registry store to its module (the default value of CLSID\{clsid}\InprocServer32, a .so
// path), the module is loaded with dlopen and its DllGetClassObject hands out the class
// factory. A ModuleLoader keeps the modules it loaded and unloads them only when their
// DllCanUnloadNow agrees. Objects are apartment-threaded: use a loader from one thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_abi.h"
#include "platform/registry/registry.h"

namespace platform::com {

// HKCR\<progId>\CLSID, or through HKCR\<progId>\CurVer to the current version's CLSID.
// CO_E_CLASSSTRING for an unknown ProgID or a malformed CLSID text; E_POINTER for null clsid.
HRESULT ClsidFromProgId(std::string_view progId, CLSID* clsid);
// A braced CLSID text as it stands, else a ProgID.
HRESULT ClsidFromText(std::string_view progIdOrClsid, CLSID* clsid);
// The module registered for the class: REGDB_E_CLASSNOTREG when the class or its
// InprocServer32 path is missing.
HRESULT FindInprocServer(REFCLSID clsid, std::filesystem::path* modulePath);

class ModuleLoader {
 public:
  ModuleLoader();
  // Unloads the modules whose DllCanUnloadNow returns S_OK; the others stay loaded (objects or
  // locks of theirs are still alive, and unloading would pull their code away).
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // The class object (normally IClassFactory) of a registered class. REGDB_E_CLASSNOTREG for
  // an unknown class, CO_E_DLLNOTFOUND when the module does not load, CO_E_ERRORINDLL when it
  // lacks DllGetClassObject, else what DllGetClassObject returns.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
  // Class object, then IClassFactory::CreateInstance(outer, iid, object).
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);
  // The same by ProgID or braced CLSID text.
  HRESULT CreateInstance(std::string_view progIdOrClsid, IUnknown* outer, REFIID iid,
                         void** object);
  // Unloads every module whose DllCanUnloadNow returns S_OK; returns how many.
  size_t FreeUnusedModules();
  size_t LoadedModuleCount() const { return m_modules.size(); }
  // The loader's last dlopen/dlsym message, for diagnostics.
  const std::string& LastError() const { return m_lastError; }

 private:
  struct Module;
  HRESULT Load(const std::filesystem::path& path, Module** module);
  // HKEY_CLASSES_ROOT, parsed again only when it changed: every creation resolves its class here.
  registry::HiveReader m_classes;
  std::vector<std::unique_ptr<Module>> m_modules;
  std::string m_lastError;
};

// Loads the module, calls its DllRegisterServer / DllUnregisterServer and unloads it again.
// CO_E_DLLNOTFOUND when it does not load, CO_E_ERRORINDLL when it lacks the entry point, else
// the entry point's result. `error` (optional) receives the loader's message.
HRESULT CallRegisterServer(const std::filesystem::path& modulePath, std::string* error = nullptr);
HRESULT CallUnregisterServer(const std::filesystem::path& modulePath, std::string* error = nullptr);

}  // namespace platform::com
