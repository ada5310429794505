// Reference counts, identity and aggregation of ComClass objects, and the class factory.
#include "platform/com/com_object.h"

#include <gtest/gtest.h>

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/tests/com_test_support.h"
#include "platform/com/tests/test_objects.h"

namespace platform::com::test {
namespace {

// An interface that only Outer implements, so Calculator answers E_NOINTERFACE for it in the
// reference-count test.
struct IOuter : IUnknown {
  static constexpr IID kIid = {
      0x5E1A7C60, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xD0}};
  virtual HRESULT Answer(LONG* value) = 0;
};

// An object that aggregates a Calculator: it hands out the inner object's interfaces as its own.
class Outer final : public ComClass<Outer, IOuter> {
 public:
  // The inner Calculator is created with this object's controlling unknown and must be asked for
  // IID_IUnknown; on failure the constructor throws instead of leaving m_inner null.
  explicit Outer(IUnknown* outer) : ComClass(outer) {
    if (FAILED(Calculator::Create(ControllingUnknown(), IID_IUnknown, m_inner.ReceiveVoid())))
      throw std::bad_alloc();
  }
  HRESULT Answer(LONG* value) override {
    *value = 42;
    return S_OK;
  }

 protected:
  // Outer's own interfaces come first; only ICalculator and IDispatch are forwarded to the inner
  // object, and every other IID is reported as missing.
  IUnknown* FindInterface(REFIID iid) override {
    if (IUnknown* own = ComClass::FindInterface(iid)) return own;
    if (!(iid == ICalculator::kIid || iid == IID_IDispatch)) return nullptr;
    // The inner object's QueryInterface counts on us; give that back, the caller AddRefs.
    IUnknown* found = nullptr;
    if (FAILED(m_inner->QueryInterface(iid, reinterpret_cast<void**>(&found)))) return nullptr;
    found->Release();
    // The pointer stays valid after the Release because m_inner keeps the inner object alive for
    // as long as this Outer exists.
    return found;
  }

 private:
  // Released when Outer is destroyed, which ends the inner object too, so LiveObjectCount drops by
  // two at once.
  ComPtr<IUnknown> m_inner;  // the inner object's non-delegating unknown
};

using ComObjects = ComTest;

TEST_F(ComObjects, ReferenceCountsAreExact) {
  const LONG before = LiveObjectCount();
  ICalculator* calculator = nullptr;
  ASSERT_EQ(Calculator::Create(nullptr, ICalculator::kIid, reinterpret_cast<void**>(&calculator)),
            S_OK);
  EXPECT_EQ(LiveObjectCount(), before + 1);
  EXPECT_EQ(calculator->AddRef(), 2u);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(calculator->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(static_cast<void*>(dispatch), static_cast<void*>(calculator));  // the dual interface
  EXPECT_EQ(dispatch->Release(), 2u);
  // Seeded non-null so the test proves that a failed QueryInterface clears the out pointer.
  void* none = &none;
  EXPECT_EQ(calculator->QueryInterface(IOuter::kIid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(calculator->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(calculator->Release(), 1u);
  EXPECT_EQ(calculator->Release(), 0u);
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ComObjects, IdentityIsTheSameUnknownFromEveryInterface) {
  ComPtr<INotifier> notifier;
  ASSERT_EQ(Notifier::Create(nullptr, INotifier::kIid, notifier.ReceiveVoid()), S_OK);
  ComPtr<IConnectionPointContainer> container = notifier.As<IConnectionPointContainer>();
  ASSERT_TRUE(container);
  // The container is a different interface pointer into the same object, yet asking either pointer
  // for IUnknown gives one and the same pointer.
  EXPECT_NE(static_cast<void*>(container.Get()), static_cast<void*>(notifier.Get()));
  EXPECT_EQ(notifier.As<IUnknown>().Get(), container.As<IUnknown>().Get());
  EXPECT_EQ(container.As<INotifier>().Get(), notifier.Get());
}

TEST_F(ComObjects, AnAggregatedObjectSpeaksForItsOuterObject) {
  const LONG before = LiveObjectCount();
  ComPtr<IOuter> outer;
  ASSERT_EQ(Outer::Create(nullptr, IOuter::kIid, outer.ReceiveVoid()), S_OK);
  // Two live objects: Outer and the inner Calculator it created.
  EXPECT_EQ(LiveObjectCount(), before + 2);

  ComPtr<ICalculator> calculator = outer.As<ICalculator>();
  ASSERT_TRUE(calculator);
  // The inner interface counts on the outer object and answers for it.
  EXPECT_EQ(calculator->AddRef(), 3u);
  // Outer's own Release reports the same shared count.
  EXPECT_EQ(outer->Release(), 2u);
  EXPECT_EQ(calculator.As<IUnknown>().Get(), outer.As<IUnknown>().Get());
  ComPtr<IOuter> back = calculator.As<IOuter>();
  // Querying the inner interface for IOuter reaches the outer object's interface.
  EXPECT_EQ(back.Get(), outer.Get());
  LONG answer = 0;
  ASSERT_EQ(back->Answer(&answer), S_OK);
  EXPECT_EQ(answer, 42);

  // Driven by name through the outer object's IDispatch (the inner one's).
  ComPtr<IDispatch> dispatch = outer.As<IDispatch>();
  Variant args[] = {Variant::I4(20), Variant::I4(22)};
  Variant sum;
  ASSERT_EQ(InvokeByName(dispatch.Get(), u"Add", DISPATCH_METHOD, args, sum.Receive()), S_OK);
  EXPECT_EQ(sum.lVal, 42);

  // Every pointer but calculator is dropped; because calculator counts on the outer object, both
  // objects stay alive.
  outer.Reset();
  back.Reset();
  dispatch.Reset();
  EXPECT_EQ(LiveObjectCount(), before + 2);  // the calculator interface still holds both
  calculator.Reset();
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ComObjects, AggregationMustAskForTheInnerUnknown) {
  ComPtr<IOuter> outer;
  ASSERT_EQ(Outer::Create(nullptr, IOuter::kIid, outer.ReceiveVoid()), S_OK);
  const LONG before = LiveObjectCount();
  void* object = &object;
  // An outer unknown combined with any IID other than IID_IUnknown is refused; the out pointer is
  // cleared and no object is left alive.
  EXPECT_EQ(Calculator::Create(outer.Get(), IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ComObjects, ClassFactoryCreatesAndLocksTheModule) {
  // A one-entry class table: GetClassObject looks the CLSID up in it, so CLSID_Notifier is not
  // available.
  constexpr ClassEntry kClasses[] = {{CLSID_Calculator, &Calculator::Create<>}};
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(GetClassObject(kClasses, CLSID_Notifier, IID_IClassFactory, factory.ReceiveVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(GetClassObject(kClasses, CLSID_Calculator, IID_IClassFactory, factory.ReceiveVoid()),
            S_OK);
  EXPECT_EQ(CanUnloadModule(), S_FALSE);  // the factory itself is alive

  ComPtr<IDispatch> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.ReceiveVoid()), S_OK);
  ComPtr<IUnknown> outer;
  // A plain Calculator serves as the outer unknown for the aggregation checks.
  ASSERT_EQ(Calculator::Create(nullptr, IID_IUnknown, outer.ReceiveVoid()), S_OK);
  ComPtr<IDispatch> refused;
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IDispatch, refused.ReceiveVoid()),
            CLASS_E_NOAGGREGATION);
  ComPtr<IUnknown> inner;
  // Asking for IID_IUnknown makes the factory aggregate the new object under outer.
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, inner.ReceiveVoid()), S_OK);

  // The server lock outlives every object and the factory.
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory.Reset();
  object.Reset();
  outer.Reset();
  inner.Reset();
  // With all objects gone, only the lock from LockServer(1) is left.
  EXPECT_EQ(ServerLockCount(), 1);
  EXPECT_EQ(CanUnloadModule(), S_FALSE);
  // Dropping that lock leaves no objects and no locks, so the module may unload.
  LockModule(false);
  EXPECT_EQ(CanUnloadModule(), S_OK);
}

}  // namespace
}  // namespace platform::com::test
