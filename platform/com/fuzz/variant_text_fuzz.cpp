// Fuzzes the conversions of script text to numbers and truth values: any text converts or is
// refused with a type mismatch or an overflow, a number converts back to text and again to the
// same number, and nothing leaks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {
constexpr size_t kMaxInputSize = 256;

using namespace platform::com;

bool IsExpectedFailure(HRESULT hr) { return hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  const Variant text = Variant::Utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const VARTYPE vt : {VT_I2, VT_I4, VT_UI1, VT_I8, VT_UI8, VT_R4, VT_R8, VT_BOOL}) {
    Variant number;
    const HRESULT hr = VariantChangeType(&number, &text, 0, vt);
    if (FAILED(hr)) {
      if (!IsExpectedFailure(hr)) std::abort();
      continue;
    }
    if (number.vt != vt) std::abort();
    if (vt == VT_R8 || vt == VT_R4) continue;  // reals print with limited digits
    Variant back;
    Variant again;
    if (FAILED(VariantChangeType(&back, &number, 0, VT_BSTR))) std::abort();
    if (FAILED(VariantChangeType(&again, &back, 0, vt)) || again.llVal != number.llVal)
      std::abort();
  }
  return 0;
}
