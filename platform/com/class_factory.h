// The class factory and the module entry point helpers a component builds its four exports on:
//
//   constexpr ClassEntry kClasses[] = {{CLSID_connection, &Connection::Create<>}, ...};
//   QELDA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
//     return GetClassObject(kClasses, clsid, iid, object);
//   }
//   QELDA_COM_EXPORT HRESULT DllCanUnloadNow() { return CanUnloadModule(); }
#pragma once

#include <span>

#include "platform/com/com_abi.h"
#include "platform/com/com_object.h"

namespace platform::com {

// Creates an object of one class: aggregated under `outer` when not null (then `iid` must be
// IID_IUnknown), handing out `iid` in *object. ComClass<...>::Create<> has this shape.
using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

struct ClassEntry {
  CLSID clsid;
  CreateFunction create;
};

// IClassFactory over one CreateFunction. Counts as a live object of the module while held.
class ClassFactory final : public ComClass<ClassFactory, IClassFactory> {
 public:
  ClassFactory(IUnknown* outer, CreateFunction create) : ComClass(outer), m_create(create) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  CreateFunction m_create;
};

// DllGetClassObject over a table of classes: a new class factory for `clsid`, handed out as
// `iid`. CLASS_E_CLASSNOTAVAILABLE for a class not in the table, E_POINTER for null object.
HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID iid,
                       void** object);

}  // namespace platform::com
