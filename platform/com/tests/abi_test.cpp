// The binary layout: our objects called through plain C vtables, and C-built objects called by
// our code, in the usual slot order with `this` first.
#include "platform/com/com_abi.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/tests/com_test_support.h"
#include "platform/com/tests/test_objects.h"
#include "platform/com/variant.h"

namespace platform::com::test {
namespace {

// What a C host sees of any interface pointer.
struct CObject {
  const IDispatchVtbl* vtbl;
};

// ICalculator's own slots follow the seven of IUnknown and IDispatch.
struct ICalculatorVtbl {
  IDispatchVtbl dispatch;
  HRESULT (*Add)(void* self, LONG a, LONG b, LONG* sum);
  HRESULT (*get_Name)(void* self, BSTR* name);
  HRESULT (*put_Name)(void* self, BSTR name);
};

using AbiTest = ComTest;

TEST_F(AbiTest, OurObjectsAnswerThroughAPlainCVtable) {
  ICalculator* calculator = nullptr;
  ASSERT_EQ(Calculator::Create(nullptr, ICalculator::kIid, reinterpret_cast<void**>(&calculator)),
            S_OK);
  // Reinterpreting drops all C++ typing: from here every call passes the object explicitly as its
  // first argument, the way a C caller would.
  auto* object = reinterpret_cast<CObject*>(calculator);
  const auto* vtbl = reinterpret_cast<const ICalculatorVtbl*>(object->vtbl);

  // Create handed out one reference, so AddRef reports 2 and the matching Release brings it back
  // to 1.
  EXPECT_EQ(vtbl->dispatch.unknown.AddRef(object), 2u);
  EXPECT_EQ(vtbl->dispatch.unknown.Release(object), 1u);
  void* dispatch = nullptr;
  // QueryInterface adds a reference to the same object, so releasing the returned IDispatch
  // reports the shared count of 1.
  ASSERT_EQ(vtbl->dispatch.unknown.QueryInterface(object, &IID_IDispatch, &dispatch), S_OK);
  EXPECT_EQ(vtbl->dispatch.unknown.Release(dispatch), 1u);

  // Seeded with a nonzero value so the check proves the slot wrote 0 rather than leaving it
  // untouched.
  UINT typeInfoCount = 99;
  ASSERT_EQ(vtbl->dispatch.GetTypeInfoCount(object, &typeInfoCount), S_OK);
  EXPECT_EQ(typeInfoCount, 0u);
  LONG sum = 0;
  ASSERT_EQ(vtbl->Add(object, 40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  // The caller still owns the BSTR passed to put_Name and frees it at once; the read below still
  // returns the text, so the object does not depend on the caller's string.
  BSTR name = SysAllocString(u"via C");
  ASSERT_EQ(vtbl->put_Name(object, name), S_OK);
  SysFreeString(name);
  BSTR read = nullptr;
  // get_Name hands out a BSTR that the caller owns and frees after the check.
  ASSERT_EQ(vtbl->get_Name(object, &read), S_OK);
  EXPECT_EQ(BstrView(read), u"via C");
  SysFreeString(read);

  // GetIDsOfNames and Invoke through their slots.
  OLECHAR add[] = u"add";
  // GetIDsOfNames takes an array of writable name pointers; with one name and no parameter names,
  // only dispid is written.
  LPOLESTR names[] = {add};
  DISPID dispid = 0;
  ASSERT_EQ(vtbl->dispatch.GetIDsOfNames(object, &IID_NULL, names, 1, kLocaleEnglishUs, &dispid),
            S_OK);
  // rgvarg is read last-first, but with 1 and 2 the sum of 3 is the same in either order.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = 1;
  args[1].vt = VT_I4;
  args[1].lVal = 2;
  // Two positional arguments and no named ones.
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(vtbl->dispatch.Invoke(object, dispid, &IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                  nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 3);

  // The last Release reports 0, and the fixture's TearDown also checks that the object is gone.
  EXPECT_EQ(vtbl->dispatch.unknown.Release(object), 0u);
}

// A sink written the C way: a struct whose first member is the vtable pointer.
struct CSink {
  // Must stay the first member, because the layer reads the vtable from the object's own address.
  const IDispatchVtbl* vtbl;
  // A plain counter with no destruction at zero: the struct lives on the test's stack, and the
  // test reads it to see that every reference was given back.
  ULONG refs;
  LONG lastArgument;
  int calls;
};

// Hands itself out only for IUnknown and IDispatch and counts a reference for each success, as
// callers of QueryInterface expect.
HRESULT CSinkQueryInterface(void* self, const IID* iid, void** object) {
  if (*iid == IID_IUnknown || *iid == IID_IDispatch) {
    *object = self;
    static_cast<CSink*>(self)->refs++;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}
ULONG CSinkAddRef(void* self) { return ++static_cast<CSink*>(self)->refs; }
// Never frees anything, because the sink is a stack object.
ULONG CSinkRelease(void* self) { return --static_cast<CSink*>(self)->refs; }
HRESULT CSinkGetTypeInfoCount(void*, UINT* count) {
  *count = 0;
  return S_OK;
}
HRESULT CSinkGetTypeInfo(void*, UINT, LCID, ITypeInfo**) { return DISP_E_BADINDEX; }
// No names are known; the layer reaches the sink by DISPID only.
HRESULT CSinkGetIDsOfNames(void*, const IID*, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}
// Counts every call but records the argument only for kRangEvent with exactly one VT_I4 argument,
// and always succeeds.
HRESULT CSinkInvoke(void* self, DISPID dispid, const IID*, LCID, WORD, DISPPARAMS* params, VARIANT*,
                    EXCEPINFO*, UINT*) {
  auto* sink = static_cast<CSink*>(self);
  sink->calls++;
  if (dispid == kRangEvent && params->cArgs == 1 && params->rgvarg[0].vt == VT_I4)
    sink->lastArgument = params->rgvarg[0].lVal;
  return S_OK;
}

// The initializer order must match IDispatchVtbl: the three IUnknown slots nested first, then the
// four IDispatch slots.
constexpr IDispatchVtbl kCSinkVtbl = {{CSinkQueryInterface, CSinkAddRef, CSinkRelease},
                                      CSinkGetTypeInfoCount,
                                      CSinkGetTypeInfo,
                                      CSinkGetIDsOfNames,
                                      CSinkInvoke};

TEST_F(AbiTest, OurCodeCallsObjectsBuiltInC) {
  // refs starts at 1 for the test's own reference, which is never released.
  CSink sink{&kCSinkVtbl, 1, 0, 0};
  ComPtr<INotifier> notifier;
  ASSERT_EQ(Notifier::Create(nullptr, INotifier::kIid, notifier.ReceiveVoid()), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(notifier.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_INotifierEvents,
                                                                          point.Receive()),
            S_OK);
  DWORD cookie = 0;
  // The cast only relabels the pointer; Advise then reaches the sink's QueryInterface and AddRef
  // through the C slots.
  ASSERT_EQ(point->Advise(reinterpret_cast<IUnknown*>(&sink), &cookie), S_OK);
  // A single Ring(9) must produce exactly one Invoke carrying 9.
  ASSERT_EQ(notifier->Ring(9), S_OK);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.lastArgument, 9);
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.refs, 1u);  // every reference the layer took was given back

  // A C object inside a VARIANT is AddRef'd and released through slots 1 and 2.
  {
    Variant held = Variant::Dispatch(reinterpret_cast<IDispatch*>(&sink));
    // 2 is the test's initial reference plus the one the Variant holds.
    EXPECT_EQ(sink.refs, 2u);
  }
  // Leaving the scope destroyed the Variant, which gave its reference back.
  EXPECT_EQ(sink.refs, 1u);
}

TEST_F(AbiTest, AGuidIsItsFieldsInHostByteOrder) {
  // IID_IDispatch as a C host lays it out in memory.
  const unsigned char bytes[16] = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0,    0,    0,    0,    0,    0,    0x46};
  GUID fromBytes;
  // Copying raw bytes instead of filling the fields checks that GUID matches the 16-byte memory
  // image exactly, with no padding.
  std::memcpy(&fromBytes, bytes, 16);
  EXPECT_EQ(fromBytes, IID_IDispatch);
}

}  // namespace
}  // namespace platform::com::test
