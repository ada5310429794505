// VARIANT layout, lifetime and the coercions of VariantChangeType.
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/tests/com_test_support.h"
#include "platform/com/tests/test_objects.h"

namespace platform::com::test {
namespace {

using VariantTest = ComTest;

// Checks that copying a string variant duplicates the text, that object copies take references,
// and how the two copy functions treat references.
TEST_F(VariantTest, CopyDuplicatesStringsAndCountsReferences) {
  Variant text = Variant::Utf8("abc");
  Variant copy = text;
  EXPECT_EQ(copy.vt, VT_BSTR);
  // The copy owns a separate buffer holding the same text.
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_EQ(BstrView(copy.bstrVal), u"abc");

  ComPtr<IDispatch> object;
  ASSERT_EQ(Calculator::Create(nullptr, IID_IDispatch, object.ReceiveVoid()), S_OK);
  {
    // Variant::Dispatch adds one reference and VariantCopy another, which together with ours make
    // 3 before the counted AddRef.
    Variant held = Variant::Dispatch(object.Get());
    Variant again;
    ASSERT_EQ(VariantCopy(&again, &held), S_OK);
    EXPECT_EQ(object->AddRef(), 4u);  // ours, held, again, and this AddRef
    object->Release();
    ASSERT_EQ(VariantCopy(&again, &again), S_OK);  // copying onto itself changes nothing
    EXPECT_EQ(object->AddRef(), 4u);
    object->Release();
  }
  // With both variants out of scope, the test expects only our reference plus this AddRef.
  EXPECT_EQ(object->AddRef(), 2u);
  object->Release();

  // By-reference values are copied as pointers by VariantCopy and as values by VariantCopyInd.
  BSTR stored = SysAllocString(u"kept");
  Variant ref = Variant::RefBstr(&stored);
  Variant shallow;
  ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
  EXPECT_EQ(shallow.vt, VT_BSTR | VT_BYREF);
  EXPECT_EQ(shallow.pbstrVal, &stored);
  Variant deep;
  ASSERT_EQ(VariantCopyInd(&deep, &ref), S_OK);
  EXPECT_EQ(deep.vt, VT_BSTR);
  EXPECT_NE(deep.bstrVal, stored);
  EXPECT_EQ(BstrView(deep.bstrVal), u"kept");
  // stored belongs to the test: the by-reference variants only point at it.
  SysFreeString(stored);
}

// A clear must refuse any type it cannot release, including array types, and a null pointer.
TEST_F(VariantTest, ClearRefusesTypesItDoesNotKnow) {
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_ARRAY | VT_I4;
  EXPECT_EQ(VariantClear(&unknown), DISP_E_BADVARTYPE);
  // The refused clear leaves the variant exactly as it was.
  EXPECT_EQ(unknown.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// One row of the coercion table: source, target type, flags, and the expected code and value.
struct Conversion {
  const char* name;
  Variant from;
  VARTYPE to;
  uint16_t flags;
  HRESULT expected;
  Variant result;  // compared when expected is S_OK
};

// Compares the value by its type; a differing vt is always unequal.
bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  if (a.vt == VT_BSTR) return BstrView(a.bstrVal) == BstrView(b.bstrVal);
  if (a.vt == VT_R8) return a.dblVal == b.dblVal;
  if (a.vt == VT_BOOL) return a.boolVal == b.boolVal;
  if (a.vt == VT_I2) return a.iVal == b.iVal;
  // Other types compare the whole 8-byte llVal, so the bytes beyond a smaller value must match
  // too.
  return a.llVal == b.llVal;
}

// Builds a VT_UI1 variant by hand for the "byte fits" row.
Variant Ui1(BYTE value) {
  Variant v;
  v.vt = VT_UI1;
  v.bVal = value;
  return v;
}

// Each row converts into a variant that already holds text, which also tests that dest is released
// and replaced on success.
TEST_F(VariantTest, ChangeTypeCoercesLikeScriptsExpect) {
  const Conversion rows[] = {
      {"int to text", Variant::I4(-42), VT_BSTR, 0, S_OK, Variant::Utf8("-42")},
      {"double to text", Variant::R8(0.1), VT_BSTR, 0, S_OK, Variant::Utf8("0.1")},
      {"large double to text", Variant::R8(1e20), VT_BSTR, 0, S_OK, Variant::Utf8("1E+20")},
      {"double keeps 15 digits", Variant::R8(2.0 / 3.0), VT_BSTR, 0, S_OK,
       Variant::Utf8("0.666666666666667")},
      {"true to text", Variant::Bool(true), VT_BSTR, 0, S_OK, Variant::Utf8("-1")},
      {"true to word", Variant::Bool(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK,
       Variant::Utf8("True")},
      {"false to word", Variant::Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK,
       Variant::Utf8("False")},
      {"empty to text", Variant(), VT_BSTR, 0, S_OK, Variant::Utf8("")},
      {"empty to int", Variant(), VT_I4, 0, S_OK, Variant::I4(0)},
      {"text to int", Variant::Utf8("  -17 "), VT_I4, 0, S_OK, Variant::I4(-17)},
      {"text with fraction rounds half to even", Variant::Utf8("2.5"), VT_I4, 0, S_OK,
       Variant::I4(2)},
      {"text with exponent", Variant::Utf8("1.5e3"), VT_I4, 0, S_OK, Variant::I4(1500)},
      {"hex text", Variant::Utf8("&H1F"), VT_I4, 0, S_OK, Variant::I4(31)},
      {"text to double", Variant::Utf8("+3.25"), VT_R8, 0, S_OK, Variant::R8(3.25)},
      {"int max as text", Variant::Utf8("2147483647"), VT_I4, 0, S_OK, Variant::I4(2147483647)},
      {"int overflow as text", Variant::Utf8("2147483648"), VT_I4, 0, DISP_E_OVERFLOW, Variant()},
      {"word text", Variant::Utf8("twelve"), VT_I4, 0, DISP_E_TYPEMISMATCH, Variant()},
      {"empty text", Variant::Utf8(""), VT_I4, 0, DISP_E_TYPEMISMATCH, Variant()},
      {"text with trailing junk", Variant::Utf8("12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, Variant()},
      {"infinity is no number", Variant::Utf8("inf"), VT_R8, 0, DISP_E_TYPEMISMATCH, Variant()},
      {"null to int", Variant::Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, Variant()},
      {"null to text", Variant::Null(), VT_BSTR, 0, DISP_E_TYPEMISMATCH, Variant()},
      {"text True to bool", Variant::Utf8(" true "), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      {"text False to bool", Variant::Utf8("FALSE"), VT_BOOL, 0, S_OK, Variant::Bool(false)},
      {"number text to bool", Variant::Utf8("0"), VT_BOOL, 0, S_OK, Variant::Bool(false)},
      {"int to bool", Variant::I4(5), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      {"bool to int", Variant::Bool(true), VT_I4, 0, S_OK, Variant::I4(-1)},
      {"double to int rounds half to even", Variant::R8(3.5), VT_I4, 0, S_OK, Variant::I4(4)},
      {"negative half rounds to even", Variant::R8(-2.5), VT_I4, 0, S_OK, Variant::I4(-2)},
      {"int to short overflow", Variant::I4(40000), VT_I2, 0, DISP_E_OVERFLOW, Variant()},
      {"negative to byte", Variant::I4(-1), VT_UI1, 0, DISP_E_OVERFLOW, Variant()},
      {"byte fits", Variant::I4(255), VT_UI1, 0, S_OK, Ui1(255)},
      {"int to short", Variant::I4(-32768), VT_I2, 0, S_OK, Variant::I2(-32768)},
      {"anything to variant", Variant::Utf8("x"), VT_VARIANT, 0, S_OK, Variant::Utf8("x")},
      {"unsupported target", Variant::I4(1), VT_DATE, 0, DISP_E_BADVARTYPE, Variant()},
  };
  for (const Conversion& row : rows) {
    SCOPED_TRACE(row.name);
    Variant out = Variant::Utf8("previous");
    EXPECT_EQ(VariantChangeType(&out, &row.from, row.flags, row.to), row.expected);
    if (row.expected == S_OK) {
      EXPECT_TRUE(SameValue(out, row.result)) << "vt " << out.vt;
    } else {
      EXPECT_EQ(BstrView(out.bstrVal), u"previous");  // a failed conversion leaves dest alone
    }
  }
}

TEST_F(VariantTest, ChangeTypeInPlaceAndThroughReferences) {
  Variant value = Variant::Utf8("12");
  // Source and destination are the same variant, so the conversion must read the text before
  // clearing it.
  ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 12);

  LONG stored = 7;
  Variant ref = Variant::RefI4(&stored);
  Variant text;
  // The text is read through the pointer, so the value 7 becomes "7".
  ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrView(text.bstrVal), u"7");
  ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_R8), S_OK);  // the reference becomes a value
  EXPECT_EQ(ref.vt, VT_R8);
  EXPECT_EQ(ref.dblVal, 7.0);
  // The LONG that the reference pointed to is untouched.
  EXPECT_EQ(stored, 7);

  Variant inner = Variant::Utf8("5");
  Variant refVariant = Variant::RefVariant(&inner);
  Variant number;
  // A VT_VARIANT reference is followed one level: the inner text "5" becomes the I2 5, while inner
  // itself stays text.
  ASSERT_EQ(VariantChangeType(&number, &refVariant, 0, VT_I2), S_OK);
  EXPECT_EQ(number.iVal, 5);
  EXPECT_EQ(inner.vt, VT_BSTR);
}

// Objects move between IDispatch and IUnknown by QueryInterface, become scalars only through
// IDispatch's default value, and numbers never become objects.
TEST_F(VariantTest, ObjectsConvertThroughTheirInterfacesAndDefaultValue) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(Calculator::Create(nullptr, IID_IDispatch, object.ReceiveVoid()), S_OK);
  Variant asDispatch = Variant::Dispatch(object.Get());
  Variant asUnknown;
  ASSERT_EQ(VariantChangeType(&asUnknown, &asDispatch, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(asUnknown.vt, VT_UNKNOWN);
  Variant backToDispatch;
  ASSERT_EQ(VariantChangeType(&backToDispatch, &asUnknown, 0, VT_DISPATCH), S_OK);
  // Asking the IUnknown for IDispatch gives back the calculator's own pointer.
  EXPECT_EQ(backToDispatch.pdispVal, object.Get());
  Variant text;
  ASSERT_EQ(VariantChangeType(&text, &asDispatch, 0, VT_BSTR), S_OK);  // its Calls, 0
  EXPECT_EQ(BstrView(text.bstrVal), u"0");
  // VARIANT_NOVALUEPROP forbids reading the default value, so the object has no text form.
  EXPECT_EQ(VariantChangeType(&text, &asDispatch, VARIANT_NOVALUEPROP, VT_BSTR),
            DISP_E_TYPEMISMATCH);
  // An IUnknown offers no default value, so it cannot become a number.
  EXPECT_EQ(VariantChangeType(&text, &asUnknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
  Variant number = Variant::I4(3);
  EXPECT_EQ(VariantChangeType(&text, &number, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace platform::com::test
