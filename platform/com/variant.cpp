// VARIANT lifetime and the coercions of VariantChangeType.
#include "platform/com/variant.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/core/ascii_case.h"

namespace platform::com {

namespace {

// Bytes of the value for the scalar types (a VT_BYREF pointer points to this many), or 0 for a
// type this layer does not handle.
size_t ValueSize(VARTYPE vt) {
  // Also the number of bytes VariantCopyInd copies out of a by-reference target, so every type
  // that can be referenced needs its true size here.
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return 0;
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
      return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    default:
      return 0;
  }
}

// VT_EMPTY and VT_NULL are known only as values, VT_VARIANT only by reference, and any type whose
// size is 0 here (such as VT_ARRAY | VT_I4) is refused.
bool IsKnownType(VARTYPE vt) {
  if (vt & VT_BYREF) {
    const VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || ValueSize(base) > 0;
  }
  return vt == VT_EMPTY || vt == VT_NULL || ValueSize(vt) > 0;
}

// VT_BOOL counts as numeric, so it converts through NumberOf and StoreNumber like the integers.
bool IsNumeric(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
      return true;
    default:
      return false;
  }
}

// A numeric variant's value. long double holds every 64-bit integer exactly on x86-64.
long double NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return v.cVal;
    case VT_UI1:
      return v.bVal;
    case VT_I2:
      return v.iVal;
    case VT_UI2:
      return v.uiVal;
    case VT_I4:
      return v.lVal;
    case VT_UI4:
      return v.ulVal;
    case VT_INT:
      return v.intVal;
    case VT_UINT:
      return v.uintVal;
    case VT_I8:
      return static_cast<long double>(v.llVal);
    case VT_UI8:
      return static_cast<long double>(v.ullVal);
    case VT_R4:
      return v.fltVal;
    case VT_R8:
      return v.dblVal;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so true converts to -1 and false to 0.
      return v.boolVal != 0 ? -1 : 0;
    default:
      return 0;
  }
}

template <class T>
bool FitsInteger(long double value, T* out) {
  // NaN has no integer value, so it never fits.
  if (std::isnan(value)) return false;
  // Real values round half to even, as the platform does (the default rounding mode).
  const long double rounded = std::nearbyint(value);
  // After rounding, 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2; 40000 for a SHORT is above
  // 32767 and is refused, as is -1 for a BYTE.
  if (rounded < static_cast<long double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<long double>(std::numeric_limits<T>::max()))
    return false;
  *out = static_cast<T>(rounded);
  return true;
}

// Stores `value` as type vt (numeric); DISP_E_OVERFLOW when it does not fit.
HRESULT StoreNumber(long double value, VARTYPE vt, VARIANT* out) {
  // out is cleared first, so each path leaves either the new value or an empty variant.
  VariantInit(out);
  bool fits = true;
  switch (vt) {
    case VT_I1:
      fits = FitsInteger(value, &out->cVal);
      break;
    case VT_UI1:
      fits = FitsInteger(value, &out->bVal);
      break;
    case VT_I2:
      fits = FitsInteger(value, &out->iVal);
      break;
    case VT_UI2:
      fits = FitsInteger(value, &out->uiVal);
      break;
    case VT_I4:
      fits = FitsInteger(value, &out->lVal);
      break;
    case VT_UI4:
      fits = FitsInteger(value, &out->ulVal);
      break;
    case VT_INT:
      fits = FitsInteger(value, &out->intVal);
      break;
    case VT_UINT:
      fits = FitsInteger(value, &out->uintVal);
      break;
    case VT_I8:
      fits = FitsInteger(value, &out->llVal);
      break;
    case VT_UI8:
      fits = FitsInteger(value, &out->ullVal);
      break;
    case VT_R4:
      // NaN and infinities pass through; a finite value beyond FLT_MAX, such as 1e39, overflows.
      fits = std::isnan(value) || std::isinf(value) || std::fabs(value) <= FLT_MAX;
      out->fltVal = static_cast<float>(value);
      break;
    case VT_R8:
      fits = std::isnan(value) || std::isinf(value) || std::fabs(value) <= DBL_MAX;
      out->dblVal = static_cast<double>(value);
      break;
    case VT_BOOL:
      // A bool never overflows: any nonzero value is true.
      out->boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  if (!fits) {
    VariantInit(out);
    return DISP_E_OVERFLOW;
  }
  // vt is set only after the value has been found to fit.
  out->vt = vt;
  return S_OK;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Strips only spaces, tabs, CR and LF from both ends, so "  -17 " becomes "-17".
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A number written as text: optional sign, digits with an optional fraction and exponent, or
// "&H" followed by hex digits. Blanks around it are allowed.
std::optional<long double> ParseNumber(std::u16string_view text) {
  text = Trim(text);
  std::string ascii;
  for (const char16_t c : text) {
    // Any character outside ASCII makes the text no number.
    if (c >= 0x80) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  // The hex form needs at least one digit after "&H", takes no sign, and must use every character:
  // "&H1F" gives 31, while "&H" alone falls through and fails the digit check below.
  if (ascii.size() > 2 && ascii[0] == '&' && (ascii[1] == 'H' || ascii[1] == 'h')) {
    uint64_t value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [at, error] = std::from_chars(ascii.data() + 2, end, value, 16);
    if (error != std::errc() || at != end) return std::nullopt;
    return static_cast<long double>(value);
  }
  bool isNegative = false;
  std::string_view digits = ascii;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    isNegative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // from_chars would accept "inf" and "nan"; a number here starts with a digit or a point.
  if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.'))
    return std::nullopt;
  const char* end = digits.data() + digits.size();
  long double value = 0;
  // Texts of digits alone are read as uint64, so "2147483648" stays exact and StoreNumber can
  // report it as too large for VT_I4; digit strings beyond uint64 fall back to the double path.
  if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
    // Whole numbers exactly, also beyond the 53 bits of a double.
    uint64_t whole = 0;
    const auto [at, error] = std::from_chars(digits.data(), end, whole);
    if (error == std::errc() && at == end) {
      value = static_cast<long double>(whole);
      return isNegative ? -value : value;
    }
  }
  double real = 0;
  const auto [at, error] = std::from_chars(digits.data(), end, real);
  // "1.5e3" parses fully as 1500, while "12abc" stops after "12" and is refused.
  if (at != end) return std::nullopt;
  // An out_of_range result is returned as an infinity with the text's sign.
  if (error == std::errc::result_out_of_range) return isNegative ? -HUGE_VALL : HUGE_VALL;
  if (error != std::errc()) return std::nullopt;
  return isNegative ? -static_cast<long double>(real) : static_cast<long double>(real);
}

// Doubles get 15 significant digits and floats 7: 2.0 / 3.0 gives "0.666666666666667", and 1e20
// gives "1e+20", which the loop below turns into "1E+20".
std::string FormatNumber(const VARIANT& v, uint16_t flags) {
  char buffer[64];
  std::to_chars_result done{};
  switch (v.vt) {
    case VT_BOOL:
      // VARIANT_ALPHABOOL gives the words "True" and "False"; without it a bool gives "-1" or "0".
      if (flags & VARIANT_ALPHABOOL) return v.boolVal != 0 ? "True" : "False";
      return v.boolVal != 0 ? "-1" : "0";
    case VT_R4:
      done = std::to_chars(buffer, buffer + sizeof buffer, v.fltVal, std::chars_format::general, 7);
      break;
    case VT_R8:
      done =
          std::to_chars(buffer, buffer + sizeof buffer, v.dblVal, std::chars_format::general, 15);
      break;
    case VT_I8:
      done = std::to_chars(buffer, buffer + sizeof buffer, v.llVal);
      break;
    case VT_UI8:
      done = std::to_chars(buffer, buffer + sizeof buffer, v.ullVal);
      break;
    default:
      // The remaining types are integers of at most 32 bits, which pass exactly through NumberOf
      // and int64_t; I8 and UI8 are formatted directly because UI8 may exceed int64_t.
      done = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(NumberOf(v)));
  }
  std::string text(buffer, done.ptr);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

// An empty variant gives a zero-length string; only numeric sources reach FormatNumber, and
// anything else does not match.
HRESULT ToText(const VARIANT& value, uint16_t flags, VARIANT* out) {
  VariantInit(out);
  if (value.vt == VT_EMPTY) {
    out->bstrVal = SysAllocStringLen(nullptr, 0);
  } else if (IsNumeric(value.vt)) {
    out->bstrVal = Utf8ToBstr(FormatNumber(value, flags));
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  // A null BSTR here can only come from a failed allocation.
  if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT FromText(BSTR text, VARTYPE vt, VARIANT* out) {
  const std::u16string_view view = BstrView(text);
  // For a bool target the words true and false are tried first, in any ASCII case and with blanks
  // around them; other text, such as "0", is read as a number.
  if (vt == VT_BOOL) {
    const std::u16string_view word = Trim(view);
    if (EqualsIgnoringAsciiCase(word, "true")) return StoreNumber(-1, VT_BOOL, out);
    if (EqualsIgnoringAsciiCase(word, "false")) return StoreNumber(0, VT_BOOL, out);
  }
  const std::optional<long double> number = ParseNumber(view);
  if (!number) return DISP_E_TYPEMISMATCH;
  return StoreNumber(*number, vt, out);
}

// Declared ahead because DefaultValueOf and ChangeOwnedValue call each other.
HRESULT ChangeOwnedValue(VARIANT& value, uint16_t flags, VARTYPE vt, VARIANT* out);

// An object's default value: its DISPID_VALUE property.
HRESULT DefaultValueOf(IDispatch* object, uint16_t flags, VARTYPE vt, VARIANT* out) {
  // Adding VARIANT_NOVALUEPROP for the nested conversion below is what stops the recursion after
  // one step.
  if (object == nullptr || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
  DISPPARAMS noArgs{nullptr, nullptr, 0, 0};
  Variant value;
  const HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT,
                                    DISPATCH_PROPERTYGET, &noArgs, &value, nullptr, nullptr);
  // Any failure of the property get is reported as a type mismatch, not as the object's own code.
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  // One step only: a default value that is itself an object does not convert.
  return ChangeOwnedValue(value, flags | VARIANT_NOVALUEPROP, vt, out);
}

// Converts `value` (owned, not VT_BYREF) into *out; `value` stays owned by the caller.
HRESULT ChangeOwnedValue(VARIANT& value, uint16_t flags, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  // A target of the same type, or VT_VARIANT, is a plain copy, so "x" converted to VT_VARIANT
  // stays the text "x".
  if (value.vt == vt || vt == VT_VARIANT) return VariantCopy(out, &value);
  if (vt == VT_EMPTY) return S_OK;
  // Null and error values convert to nothing, and nothing converts to them.
  if (value.vt == VT_NULL || value.vt == VT_ERROR || vt == VT_NULL || vt == VT_ERROR)
    return DISP_E_TYPEMISMATCH;

  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    out->vt = vt;
    // An empty source becomes a null object of the requested type.
    if (value.vt == VT_EMPTY) return S_OK;  // a null object
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) {
      VariantInit(out);
      return DISP_E_TYPEMISMATCH;
    }
    IUnknown* object = value.punkVal;
    if (object == nullptr) return S_OK;
    const IID& wanted = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    // QueryInterface stores the reference that out now owns; a failure resets out so no half-set
    // object remains.
    const HRESULT hr = object->QueryInterface(wanted, reinterpret_cast<void**>(&out->punkVal));
    if (FAILED(hr)) {
      VariantInit(out);
      return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }

  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    // Only IDispatch can supply a default value, so an IUnknown source never becomes a scalar.
    if (value.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    return DefaultValueOf(value.pdispVal, flags, vt, out);
  }
  if (vt == VT_BSTR) return ToText(value, flags, out);
  // From here on the target is numeric; a target such as VT_DATE gets DISP_E_BADVARTYPE.
  if (!IsNumeric(vt)) return DISP_E_BADVARTYPE;
  if (value.vt == VT_BSTR) return FromText(value.bstrVal, vt, out);
  // An empty source counts as 0 for every numeric target.
  if (value.vt == VT_EMPTY) return StoreNumber(0, vt, out);
  if (IsNumeric(value.vt)) return StoreNumber(NumberOf(value), vt, out);
  return DISP_E_BADVARTYPE;
}

}  // namespace

void VariantInit(VARIANT* v) {
  // Every byte is zeroed, so the unused bytes of the union compare equal after a later store of a
  // smaller value.
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (!IsKnownType(v->vt)) return DISP_E_BADVARTYPE;
  // By-reference values are borrowed from their owner, so only owned strings and objects are
  // released.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal != nullptr)
      v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // Copying a variant onto itself returns at once, leaving strings and reference counts as they
  // were.
  if (dest == src) return S_OK;
  if (!IsKnownType(src->vt)) return DISP_E_BADVARTYPE;
  // The whole copy is built before dest is touched, so a failed string allocation leaves dest as
  // it was.
  VARIANT copy = *src;
  if (copy.vt == VT_BSTR && copy.bstrVal != nullptr) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  }
  if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal != nullptr)
    copy.punkVal->AddRef();
  // dest is cleared only after the copy succeeds; if dest cannot be cleared, the new copy is
  // released instead of leaking.
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // A value that is not by reference is copied as VariantCopy copies it.
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  if (!IsKnownType(src->vt)) return DISP_E_BADVARTYPE;
  // byref shares the union with every typed pointer, so this one check covers them all.
  if (src->byref == nullptr) return E_INVALIDARG;
  const VARTYPE base = src->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // One level: a variant reached by reference must hold a value, not another reference.
    if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    return VariantCopy(dest, src->pvarVal);
  }
  // The value is borrowed from the caller's storage; VariantCopy makes it our own.
  VARIANT value;
  VariantInit(&value);
  value.vt = base;
  // Copies ValueSize(base) bytes to the start of the union, for example 4 for VT_I4; a BSTR or
  // object pointer copied this way is then duplicated or AddRef'd by VariantCopy.
  std::memcpy(&value.llVal, src->byref, ValueSize(base));
  return VariantCopy(dest, &value);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // The target must be a plain known type or VT_VARIANT; VT_DATE has no size here and is refused.
  if ((vt & VT_BYREF) || (vt & VT_ARRAY) || !(vt == VT_VARIANT || IsKnownType(vt)))
    return DISP_E_BADVARTYPE;
  Variant value;
  // References are resolved first, so the conversion always works on a value of its own; for
  // example RefI4 pointing at 7 becomes the I4 7.
  HRESULT hr = VariantCopyInd(&value, src);
  if (FAILED(hr)) return hr;
  VARIANT converted;
  hr = ChangeOwnedValue(value, flags, vt, &converted);
  // A failed conversion returns before dest is touched, which is why a refused row keeps its
  // "previous" text.
  if (FAILED(hr)) return hr;
  // dest may be src: its value was copied above, so clearing it now loses nothing.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&converted);
    return hr;
  }
  *dest = converted;
  return S_OK;
}

// The scalar factories set vt and the matching union member, and own nothing.
Variant Variant::I4(LONG value) {
  Variant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

Variant Variant::I2(SHORT value) {
  Variant v;
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

Variant Variant::R8(double value) {
  Variant v;
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

Variant Variant::Bool(bool value) {
  Variant v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Null() {
  Variant v;
  v.vt = VT_NULL;
  return v;
}

// Text and Utf8 each allocate a new BSTR that AdoptBstr stores as it is.
Variant Variant::Text(std::u16string_view text) { return AdoptBstr(AllocBstr(text)); }

Variant Variant::Utf8(std::string_view text) { return AdoptBstr(Utf8ToBstr(text)); }

// The BSTR is stored as given, without a copy.
Variant Variant::AdoptBstr(BSTR text) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// Dispatch and Unknown add a reference of their own on a non-null object, so the variant's copy
// holds it independently of the caller.
Variant Variant::Dispatch(IDispatch* object) {
  Variant v;
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  if (object != nullptr) object->AddRef();
  return v;
}

Variant Variant::Unknown(IUnknown* object) {
  Variant v;
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  if (object != nullptr) object->AddRef();
  return v;
}

// The Ref factories only point at the caller's storage; VariantClear never frees what they point
// to.
Variant Variant::RefI4(LONG* target) {
  Variant v;
  v.vt = VT_I4 | VT_BYREF;
  v.plVal = target;
  return v;
}

Variant Variant::RefI2(SHORT* target) {
  Variant v;
  v.vt = VT_I2 | VT_BYREF;
  v.piVal = target;
  return v;
}

Variant Variant::RefBstr(BSTR* target) {
  Variant v;
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = target;
  return v;
}

Variant Variant::RefVariant(VARIANT* target) {
  Variant v;
  v.vt = VT_VARIANT | VT_BYREF;
  v.pvarVal = target;
  return v;
}

}  // namespace platform::com
