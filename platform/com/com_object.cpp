// Reference counting, QueryInterface and aggregation for every object of the layer, and the
// module's counts of live objects and locks.
#include "platform/com/com_object.h"

namespace platform::com {

namespace {

// The module-wide state DllCanUnloadNow reports on.
struct ModuleState {
  std::atomic<LONG> objects{0};
  std::atomic<LONG> locks{0};
};
ModuleState g_module;

}  // namespace

LONG LiveObjectCount() { return g_module.objects.load(); }
LONG ServerLockCount() { return g_module.locks.load(); }

void LockModule(bool lock) {
  if (lock)
    ++g_module.locks;
  else
    --g_module.locks;
}

HRESULT CanUnloadModule() {
  return g_module.objects.load() == 0 && g_module.locks.load() == 0 ? S_OK : S_FALSE;
}

ComObject::ComObject(IUnknown* outer) : m_outer(outer) { ++g_module.objects; }

ComObject::~ComObject() { --g_module.objects; }

HRESULT ComObject::DelegatingQueryInterface(REFIID iid, void** object) {
  if (m_outer != nullptr) return m_outer->QueryInterface(iid, object);
  return InnerQueryInterface(iid, object);
}

ULONG ComObject::DelegatingAddRef() {
  return m_outer != nullptr ? m_outer->AddRef() : InnerAddRef();
}

ULONG ComObject::DelegatingRelease() {
  return m_outer != nullptr ? m_outer->Release() : InnerRelease();
}

HRESULT ComObject::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  IUnknown* found = iid == IID_IUnknown ? &m_inner : FindInterface(iid);
  *object = found;
  if (found == nullptr) return E_NOINTERFACE;
  // Through the interface itself: an aggregated object's interfaces count on the outer one.
  found->AddRef();
  return S_OK;
}

ULONG ComObject::InnerAddRef() { return ++m_refs; }

ULONG ComObject::InnerRelease() {
  const ULONG left = --m_refs;
  // The object owns itself from creation to its last Release.
  if (left == 0) delete this;
  return left;
}

HRESULT ComObject::NonDelegatingUnknown::QueryInterface(REFIID iid, void** object) {
  return m_owner->InnerQueryInterface(iid, object);
}
ULONG ComObject::NonDelegatingUnknown::AddRef() { return m_owner->InnerAddRef(); }
ULONG ComObject::NonDelegatingUnknown::Release() { return m_owner->InnerRelease(); }

}  // namespace platform::com
