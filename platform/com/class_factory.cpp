// The generic class factory and DllGetClassObject over a table of classes.
#include "platform/com/class_factory.h"

namespace platform::com {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // An aggregating caller must take the inner unknown, or it could not control the object.
  if (outer != nullptr && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return m_create(outer, iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  LockModule(lock != 0);
  return S_OK;
}

HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID iid,
                       void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ClassEntry& entry : classes)
    if (entry.clsid == clsid) return ClassFactory::Create(nullptr, iid, object, entry.create);
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace platform::com
