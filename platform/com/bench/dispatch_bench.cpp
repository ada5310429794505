// The cost of one automation call: Invoke by DISPID with arguments that need no conversion,
// with text arguments that do, and the name lookup a script makes first.
#include <benchmark/benchmark.h>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/tests/test_objects.h"

namespace {

using namespace platform::com;
using namespace platform::com::test;

ComPtr<IDispatch> MakeCalculator() {
  ComPtr<IDispatch> object;
  Calculator::Create(nullptr, IID_IDispatch, object.ReceiveVoid());
  return object;
}

void InvokeAdd(benchmark::State& state, Variant a, Variant b) {
  const ComPtr<IDispatch> object = MakeCalculator();
  VARIANT args[] = {b, a};
  DISPPARAMS params{args, nullptr, 2, 0};
  for (auto _ : state) {
    VARIANT result;
    VariantInit(&result);
    object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
}

void BM_InvokeWithNumbers(benchmark::State& state) {
  InvokeAdd(state, Variant::I4(40), Variant::I4(2));
}
BENCHMARK(BM_InvokeWithNumbers);

void BM_InvokeWithText(benchmark::State& state) {
  InvokeAdd(state, Variant::Utf8("40"), Variant::Utf8(" 2 "));
}
BENCHMARK(BM_InvokeWithText);

void BM_GetIDsOfNames(benchmark::State& state) {
  const ComPtr<IDispatch> object = MakeCalculator();
  for (auto _ : state) {
    DISPID dispid = 0;
    GetDispId(object.Get(), u"keep", &dispid);  // the last entry but one of the table
    benchmark::DoNotOptimize(dispid);
  }
}
BENCHMARK(BM_GetIDsOfNames);

}  // namespace
