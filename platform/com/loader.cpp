// Resolving classes through HKEY_CLASSES_ROOT and loading their modules with dlopen.
#include "platform/com/loader.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/com/com_ptr.h"
#include "platform/com/guid_text.h"
#include "platform/registry/registry.h"

namespace platform::com {

namespace {

using platform::registry::Hive;

// The leak checker scans the thread-local blocks of every module at exit, also of modules whose
// last dlclose freed them (a crash in the checker); in sanitized builds modules stay mapped.
#ifdef QELDA_SANITIZED
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
// RTLD_NOW binds every symbol at load, so unresolved symbols fail dlopen here instead of at a
// later call; RTLD_LOCAL keeps each module's exports out of the global namespace.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

// A dlopen handle, closed on destruction.
class LibraryHandle {
 public:
  // A null handle is allowed and makes the destructor a no-op; Keep() uses the same null state to
  // give up ownership.
  explicit LibraryHandle(void* handle) : m_handle(handle) {}
  ~LibraryHandle() {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  void* Get() const { return m_handle; }
  // Keeps the library loaded for the rest of the process.
  void Keep() { m_handle = nullptr; }

 private:
  void* m_handle;
};

std::string DlErrorText() {
  // dlerror reports the message of the latest failed dl call; null means none is pending, hence
  // the fallback text.
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}

template <class Function>
Function FindEntry(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

// Loads `modulePath`, calls one of its registration entry points and unloads it again.
HRESULT CallRegistrationEntry(const std::filesystem::path& modulePath, const char* name,
                              std::string* error) {
  // The wrapper closes the library on each early return below.
  LibraryHandle library(dlopen(modulePath.c_str(), kOpenFlags));
  if (library.Get() == nullptr) {
    if (error != nullptr) *error = DlErrorText();
    // CO_E_DLLNOTFOUND covers every dlopen failure, whether the file is missing or its
    // dependencies do not resolve.
    return CO_E_DLLNOTFOUND;
  }
  const auto entry = FindEntry<DllRegisterServerFunction>(library.Get(), name);
  if (entry == nullptr) {
    if (error != nullptr) *error = modulePath.string() + " has no " + name;
    return CO_E_ERRORINDLL;
  }
  const HRESULT hr = entry();
  const auto canUnload = FindEntry<DllCanUnloadNowFunction>(library.Get(), "DllCanUnloadNow");
  // When DllCanUnloadNow exists and does not return S_OK, the handle is released unclosed so code
  // the entry point left running stays mapped; without that entry point the module is closed.
  if (canUnload != nullptr && canUnload() != S_OK) library.Keep();
  return hr;
}

// The lookups over a class hive already read.
HRESULT ClsidFromProgIdIn(const registry::HiveTree& tree, std::string_view progId, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = IID_NULL;
  // clsid was set to IID_NULL just above, so every failure after the pointer check leaves it null.
  if (progId.empty()) return CO_E_CLASSSTRING;
  std::string key(progId);
  const registry::RegistryValue* named = tree.FindValue(key + "\\CLSID", "");
  if (named == nullptr) {
    // A version-independent ProgID may name its current version only.
    const registry::RegistryValue* current = tree.FindValue(key + "\\CurVer", "");
    // Only one CurVer hop is followed: "Pelloq.connection" with CurVer "Pelloq.connection.1" reads
    // "Pelloq.connection.1\CLSID".
    if (current != nullptr) named = tree.FindValue(current->text + "\\CLSID", "");
  }
  if (named == nullptr || named->type != registry::RegistryValue::Type::kString)
    return CO_E_CLASSSTRING;
  const std::optional<GUID> parsed = GuidFromString(named->text);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT ClsidFromTextIn(const registry::HiveTree& tree, std::string_view progIdOrClsid,
                        CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  // A leading brace decides the form: malformed braced text fails with CO_E_CLASSSTRING and is
  // never tried as a ProgID.
  if (!progIdOrClsid.empty() && progIdOrClsid.front() == '{') {
    const std::optional<GUID> parsed = GuidFromString(progIdOrClsid);
    *clsid = parsed.value_or(IID_NULL);
    return parsed ? S_OK : CO_E_CLASSSTRING;
  }
  return ClsidFromProgIdIn(tree, progIdOrClsid, clsid);
}

HRESULT FindInprocServerIn(const registry::HiveTree& tree, REFCLSID clsid,
                           std::filesystem::path* modulePath) {
  if (modulePath == nullptr) return E_POINTER;
  const registry::RegistryValue* path =
      tree.FindValue("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "");
  if (path == nullptr || path->type != registry::RegistryValue::Type::kString || path->text.empty())
    return REGDB_E_CLASSNOTREG;
  *modulePath = path->text;
  return S_OK;
}

}  // namespace

HRESULT ClsidFromProgId(std::string_view progId, CLSID* clsid) {
  // Reads the hive on every call, unlike ModuleLoader, which reuses m_classes.
  return ClsidFromProgIdIn(registry::ReadHive(Hive::kClassesRoot), progId, clsid);
}

HRESULT ClsidFromText(std::string_view progIdOrClsid, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  if (!progIdOrClsid.empty() && progIdOrClsid.front() == '{') {
    const std::optional<GUID> parsed = GuidFromString(progIdOrClsid);
    *clsid = parsed.value_or(IID_NULL);
    return parsed ? S_OK : CO_E_CLASSSTRING;
  }
  return ClsidFromProgId(progIdOrClsid, clsid);
}

HRESULT FindInprocServer(REFCLSID clsid, std::filesystem::path* modulePath) {
  return FindInprocServerIn(registry::ReadHive(Hive::kClassesRoot), clsid, modulePath);
}

struct ModuleLoader::Module {
  std::filesystem::path path;
  // Owned by this entry once Load succeeds; closed by the destructor or by FreeUnusedModules.
  void* handle = nullptr;
  DllGetClassObjectFunction getClassObject = nullptr;
  DllCanUnloadNowFunction canUnloadNow = nullptr;

  // A module without DllCanUnloadNow always counts as unloadable.
  bool CanUnload() const { return canUnloadNow == nullptr || canUnloadNow() == S_OK; }
};

ModuleLoader::ModuleLoader() : m_classes(Hive::kClassesRoot) {}

ModuleLoader::~ModuleLoader() {
  // Modules that refuse are skipped, their handles never closed.
  for (const auto& module : m_modules)
    if (module->CanUnload()) dlclose(module->handle);
  // The others stay loaded: their objects still run code from them.
}

HRESULT ModuleLoader::Load(const std::filesystem::path& path, Module** module) {
  // Paths compare as values, so a second Load of the same path returns the existing entry without
  // another dlopen.
  const auto loaded = std::find_if(m_modules.begin(), m_modules.end(),
                                   [&](const auto& candidate) { return candidate->path == path; });
  if (loaded != m_modules.end()) {
    *module = loaded->get();
    return S_OK;
  }
  LibraryHandle library(dlopen(path.c_str(), kOpenFlags));
  if (library.Get() == nullptr) {
    m_lastError = DlErrorText();
    return CO_E_DLLNOTFOUND;
  }
  auto entry = std::make_unique<Module>();
  entry->path = path;
  entry->getClassObject = FindEntry<DllGetClassObjectFunction>(library.Get(), "DllGetClassObject");
  entry->canUnloadNow = FindEntry<DllCanUnloadNowFunction>(library.Get(), "DllCanUnloadNow");
  // Returning here lets the wrapper close the library; nothing is recorded in m_modules.
  if (entry->getClassObject == nullptr) {
    m_lastError = path.string() + " has no DllGetClassObject";
    return CO_E_ERRORINDLL;
  }
  entry->handle = library.Get();
  // The handle is copied into the entry before Keep clears the wrapper, so ownership passes
  // without a close.
  library.Keep();
  *module = entry.get();
  // Entries live behind unique_ptr, so *module stays valid as the vector grows, until the entry is
  // removed.
  m_modules.push_back(std::move(entry));
  return S_OK;
}

HRESULT ModuleLoader::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  std::filesystem::path path;
  // Resolution comes first: an unregistered class fails before any module is loaded.
  HRESULT hr = FindInprocServerIn(m_classes.Read(), clsid, &path);
  if (FAILED(hr)) return hr;
  Module* module = nullptr;
  hr = Load(path, &module);
  if (FAILED(hr)) return hr;
  // The module's own result and out-pointer pass through unchanged.
  return module->getClassObject(clsid, iid, object);
}

HRESULT ModuleLoader::CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  // The factory reference is released by ComPtr when this returns, after CreateInstance has
  // produced the object.
  const HRESULT hr = GetClassObject(clsid, IID_IClassFactory, factory.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}

HRESULT ModuleLoader::CreateInstance(std::string_view progIdOrClsid, IUnknown* outer, REFIID iid,
                                     void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  CLSID clsid{};
  // Uses the loader's cached hive, where ClsidFromText would read the hive again.
  const HRESULT hr = ClsidFromTextIn(m_classes.Read(), progIdOrClsid, &clsid);
  if (FAILED(hr)) return hr;
  return CreateInstance(clsid, outer, iid, object);
}

size_t ModuleLoader::FreeUnusedModules() {
  const size_t before = m_modules.size();
  // Each unloadable module is closed inside the predicate, then its entry is erased; the size
  // difference counts them.
  std::erase_if(m_modules, [](const std::unique_ptr<Module>& module) {
    if (!module->CanUnload()) return false;
    dlclose(module->handle);
    return true;
  });
  return before - m_modules.size();
}

HRESULT CallRegisterServer(const std::filesystem::path& modulePath, std::string* error) {
  return CallRegistrationEntry(modulePath, "DllRegisterServer", error);
}

HRESULT CallUnregisterServer(const std::filesystem::path& modulePath, std::string* error) {
  return CallRegistrationEntry(modulePath, "DllUnregisterServer", error);
}

}  // namespace platform::com
