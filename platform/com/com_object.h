// The base of every object this layer builds: exact reference counting, QueryInterface over the
// interfaces a class lists, aggregation (an outer object that controls identity and lifetime),
// and the module's count of live objects and server locks for DllCanUnloadNow.
//
//   class Connection final : public ComClass<Connection, Iconnection> {
//    public:
//     explicit Connection(IUnknown* outer) : ComClass(outer) {}
//     HRESULT Login(BSTR host, BSTR user, BSTR password, LONG* result) override;
//     ...
//   };
//   HRESULT hr = Connection::Create(outer, iid, &object);
//
// ComClass answers QueryInterface for IUnknown, for each listed interface's kIid and, for
// IID_IDispatch, with the first listed interface that derives from IDispatch. An interface that
// names its member table (`static const MemberTable& Members();`, see dispatch.h) gets
// GetTypeInfoCount, GetTypeInfo, GetIDsOfNames and Invoke from it; IConnectionPointContainer is
// implemented by ConnectionPointContainerImpl (connection_point.h).
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/com_abi.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

namespace platform::com {

// The module's live objects (every ComObject, class factories included) and server locks.
// Each module (and the host) links its own copy of this layer, so the counts are per module.
LONG LiveObjectCount();
LONG ServerLockCount();
// IClassFactory::LockServer: +1 / -1.
void LockModule(bool lock);
// What DllCanUnloadNow returns: S_OK when no object and no lock is alive, else S_FALSE.
HRESULT CanUnloadModule();

class ComObject {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // The non-delegating IUnknown: the object's identity when it stands alone, and the pointer
  // an aggregating outer object keeps to control the inner one.
  IUnknown* InnerUnknown() { return &m_inner; }
  // The outer object's IUnknown when aggregated, else InnerUnknown().
  IUnknown* ControllingUnknown() { return m_outer ? m_outer : &m_inner; }
  bool IsAggregated() const { return m_outer != nullptr; }

 protected:
  // `outer`: the aggregating object's IUnknown, or null. Not AddRef'd (the outer owns us).
  // The new object holds one reference on its inner unknown, which its creator releases.
  explicit ComObject(IUnknown* outer);
  virtual ~ComObject();

  // The interface for `iid` (never IID_IUnknown), or null.
  virtual IUnknown* FindInterface(REFIID iid) = 0;

  // What the IUnknown slots of every interface of the object do: forward to the outer object
  // when aggregated, else act on this object.
  HRESULT DelegatingQueryInterface(REFIID iid, void** object);
  ULONG DelegatingAddRef();
  ULONG DelegatingRelease();

 private:
  struct NonDelegatingUnknown final : IUnknown {
    explicit NonDelegatingUnknown(ComObject* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    ComObject* m_owner;
  };

  HRESULT InnerQueryInterface(REFIID iid, void** object);
  ULONG InnerAddRef();
  ULONG InnerRelease();

  NonDelegatingUnknown m_inner{this};
  IUnknown* m_outer;
  std::atomic<ULONG> m_refs{1};
};

template <class I>
concept HasMemberTable = requires {
  { I::Members() } -> std::same_as<const MemberTable&>;
};

// What ComClass derives from for each listed interface.
template <class I>
using InterfaceImpl =
    std::conditional_t<std::is_same_v<I, IConnectionPointContainer>, ConnectionPointContainerImpl,
                       std::conditional_t<HasMemberTable<I>, DispatchImpl<I>, I>>;

template <class Derived, class... Interfaces>
class ComClass : public ComObject, public InterfaceImpl<Interfaces>... {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return DelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return DelegatingAddRef(); }
  ULONG Release() override { return DelegatingRelease(); }

  // Creates a Derived(outer, args...) and hands out its interface `iid` in *object.
  // Aggregation (non-null outer) must ask for IID_IUnknown (else CLASS_E_NOAGGREGATION) and
  // gets the inner unknown. E_POINTER for a null `object`, E_OUTOFMEMORY, E_FAIL when the
  // constructor throws anything else, or QueryInterface's error; *object is null on failure.
  template <class... Args>
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object, Args&&... args) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    Derived* created = nullptr;
    try {
      created = new Derived(outer, std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    IUnknown* inner = created->InnerUnknown();
    const HRESULT hr = inner->QueryInterface(iid, object);
    inner->Release();  // the reference the constructor gave us
    return hr;
  }

 protected:
  explicit ComClass(IUnknown* outer) : ComObject(outer) {}

  IUnknown* FindInterface(REFIID iid) override {
    IUnknown* found = nullptr;
    ((found == nullptr&& iid == Interfaces::kIid ? found = AsUnknown<Interfaces>() : found), ...);
    if (found == nullptr && iid == IID_IDispatch) found = FirstDispatch<Interfaces...>();
    return found;
  }

  template <class I>
  IUnknown* AsUnknown() {
    return static_cast<I*>(static_cast<InterfaceImpl<I>*>(this));
  }

 private:
  template <class First, class... Rest>
  IUnknown* FirstDispatch() {
    if constexpr (std::is_base_of_v<IDispatch, First>)
      return AsUnknown<First>();
    else if constexpr (sizeof...(Rest) > 0)
      return FirstDispatch<Rest...>();
    else
      return nullptr;
  }
};

}  // namespace platform::com
