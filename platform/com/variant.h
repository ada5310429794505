// VARIANT calls: initialise, clear, copy and the type coercions scripts rely on (numbers and
// strings both ways, truth values, objects to their default value).
#pragma once

#include <string_view>
#include <utility>

#include "platform/com/com_abi.h"

namespace platform::com {

// VariantChangeType flags.
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x1;  // objects do not yield their default value
inline constexpr uint16_t VARIANT_ALPHABOOL = 0x2;    // VT_BOOL to text gives "True"/"False"

// Sets the variant to VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* v);
// Frees what the variant owns (a BSTR, a reference on an interface; nothing for VT_BYREF) and
// leaves it VT_EMPTY. Returns DISP_E_BADVARTYPE for a type it does not know (left untouched).
HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it an independent copy of src (BSTR duplicated, interface AddRef'd;
// VT_BYREF pointers copied as they are). dest == src is allowed.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a VT_BYREF source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src (dereferenced when VT_BYREF) to type vt into dest; dest may be src. dest is
// cleared first only when the conversion succeeds; on failure it is left as it was.
//   numbers <-> numbers: range-checked (DISP_E_OVERFLOW); reals to integers round half to even
//   numbers/bool -> VT_BSTR: decimal text ("-1"/"0" for true/false, "True"/"False" with
//     VARIANT_ALPHABOOL); reals with up to 15 significant digits
//   VT_BSTR -> number: blanks around the number allowed, decimal with optional sign, fraction
//     and exponent, or "&H" hex; otherwise DISP_E_TYPEMISMATCH
//   VT_BSTR -> VT_BOOL: "True"/"False" (any case) or a number (non-zero is true)
//   VT_EMPTY -> 0, "" or false; VT_NULL -> anything but VT_NULL: DISP_E_TYPEMISMATCH
//   VT_DISPATCH -> scalar: the object's default value (DISPID_VALUE, property get), unless
//     VARIANT_NOVALUEPROP; VT_UNKNOWN <-> VT_DISPATCH through QueryInterface
//   to VT_VARIANT: a plain copy
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// Owns one VARIANT and clears it on destruction. Layout-compatible with VARIANT, so an array of
// them can be handed out as VARIANTARG*.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  ~Variant() { VariantClear(this); }
  Variant(const Variant& other) : Variant() { VariantCopy(this, &other); }
  Variant& operator=(const Variant& other) {
    VariantCopy(this, &other);
    return *this;
  }
  Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      VariantClear(this);
      static_cast<VARIANT&>(*this) = other;
      VariantInit(&other);
    }
    return *this;
  }

  static Variant I4(LONG value);
  static Variant I2(SHORT value);
  static Variant R8(double value);
  static Variant Bool(bool value);
  static Variant Null();
  // A copy of the text as VT_BSTR.
  static Variant Text(std::u16string_view text);
  static Variant Utf8(std::string_view text);
  // Takes ownership of an allocated BSTR.
  static Variant AdoptBstr(BSTR text);
  // AddRefs the object (null gives a null VT_DISPATCH / VT_UNKNOWN).
  static Variant Dispatch(IDispatch* object);
  static Variant Unknown(IUnknown* object);
  // VT_BYREF views of a caller's storage (nothing owned).
  static Variant RefI4(LONG* target);
  static Variant RefI2(SHORT* target);
  static Variant RefBstr(BSTR* target);
  static Variant RefVariant(VARIANT* target);

  // Hands the value out (for an out parameter) and leaves this one empty.
  VARIANT Detach() {
    const VARIANT value = *this;
    VariantInit(this);
    return value;
  }
  // Clears and hands out the slot (for a VARIANT* result parameter).
  VARIANT* Receive() {
    VariantClear(this);
    return this;
  }
  VARTYPE Type() const { return vt; }
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

}  // namespace platform::com
