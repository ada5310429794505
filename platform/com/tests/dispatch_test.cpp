// IDispatch over a member table: names, argument binding and conversion, results, errors.
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/tests/com_test_support.h"
#include "platform/com/tests/test_objects.h"
#include "platform/com/variant.h"

namespace platform::com::test {
namespace {

class Dispatch : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_EQ(Calculator::Create(nullptr, IID_IDispatch, m_object.ReceiveVoid()), S_OK);
  }
  void TearDown() override {
    m_object.Reset();
    ComTest::TearDown();
  }
  // Invoke with raw DISPPARAMS (arguments already last-first).
  HRESULT Call(DISPID dispid, WORD flags, std::vector<VARIANT> reversedArgs,
               std::vector<DISPID> named, VARIANT* result, UINT* argErr = nullptr,
               EXCEPINFO* excepInfo = nullptr) {
    // The counts tell Invoke how many entries to read, so the data pointers of empty vectors are
    // never dereferenced.
    DISPPARAMS params{reversedArgs.data(), named.data(), static_cast<UINT>(reversedArgs.size()),
                      static_cast<UINT>(named.size())};
    // Always uses the English locale; excepInfo and argErr are passed through so tests can inspect
    // them.
    return m_object->Invoke(dispid, IID_NULL, kLocaleEnglishUs, flags, &params, result, excepInfo,
                            argErr);
  }

  ComPtr<IDispatch> m_object;
};

TEST_F(Dispatch, NamesAreFoundWithoutCaseWithTheirParameters) {
  std::u16string add = u"aDD", b = u"b", a = u"A", bogus = u"C";
  LPOLESTR names[] = {add.data(), b.data(), a.data()};
  DISPID ids[3] = {};
  // The first name is the member and the rest are its parameter names; parameter ids are
  // zero-based positions, so B gets 1 and A gets 0, while 1 in ids[0] is Add's DISPID.
  EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, names, 3, kLocaleEnglishUs, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 1);  // B is the second parameter
  EXPECT_EQ(ids[2], 0);

  LPOLESTR withBogus[] = {add.data(), bogus.data()};
  // One unknown parameter name fails the whole call, yet the known names are still filled in and
  // the unknown one gets DISPID_UNKNOWN.
  EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, withBogus, 2, kLocaleEnglishUs, ids),
            DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  DISPID id = 0;
  // Case is ignored here too: NAME finds Name, DISPID 2.
  EXPECT_EQ(GetDispId(m_object.Get(), u"NAME", &id), S_OK);
  EXPECT_EQ(id, 2);
  // Only whole names match: a prefix or a longer word is unknown, and the failure writes
  // DISPID_UNKNOWN.
  EXPECT_EQ(GetDispId(m_object.Get(), u"Ad", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(GetDispId(m_object.Get(), u"Addition", &id), DISP_E_UNKNOWNNAME);
}

TEST_F(Dispatch, MethodsTakePositionalArgumentsLastFirst) {
  Variant result;
  // Join("ab", "cd", True): rgvarg holds True, "cd", "ab".
  std::vector<Variant> args;
  args.push_back(Variant::Bool(true));
  args.push_back(Variant::Utf8("cd"));
  args.push_back(Variant::Utf8("ab"));
  // DISPID 3 is Join: it concatenates First and Second and upper-cases them when the Boolean is
  // true, so "ab" and "cd" give ABCD.
  ASSERT_EQ(Call(3, DISPATCH_METHOD, {args[0], args[1], args[2]}, {}, result.Receive()), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(BstrView(result.bstrVal), u"ABCD");
}

TEST_F(Dispatch, NamedArgumentsBindByPosition) {
  // Join(First:="x", Upper:=False, Second:="y") after one positional... none: all named.
  std::vector<Variant> args;
  args.push_back(Variant::Utf8("y"));
  args.push_back(Variant::Bool(false));
  args.push_back(Variant::Utf8("x"));
  Variant result;
  // rgdispidNamed gives each rgvarg entry its parameter position: y is 1 (Second), False is 2
  // (Upper), x is 0 (First); Upper false keeps "xy" lowercase.
  ASSERT_EQ(Call(3, DISPATCH_METHOD, {args[0], args[1], args[2]}, {1, 2, 0}, result.Receive()),
            S_OK);
  EXPECT_EQ(BstrView(result.bstrVal), u"xy");

  // One positional ("p" as First), then Second and Upper named.
  std::vector<Variant> mixed;
  mixed.push_back(Variant::Bool(true));
  mixed.push_back(Variant::Utf8("q"));
  mixed.push_back(Variant::Utf8("p"));
  // Named entries fill the front of rgvarg (True as Upper, q as Second), which leaves the last
  // entry, p, as the one positional argument, bound to First.
  ASSERT_EQ(Call(3, DISPATCH_METHOD, {mixed[0], mixed[1], mixed[2]}, {2, 1}, result.Receive()),
            S_OK);
  EXPECT_EQ(BstrView(result.bstrVal), u"PQ");
}

TEST_F(Dispatch, ArgumentsConvertToTheDeclaredTypes) {
  const struct {
    const char* name;
    Variant a;
    Variant b;
    LONG sum;
  } rows[] = {
      {"numbers as text", Variant::Utf8(" 40 "), Variant::Utf8("2"), 42},
      {"short and double rounded half to even", Variant::I2(3), Variant::R8(2.5), 5},
      {"true is -1", Variant::Bool(true), Variant::I4(10), 9},
      {"empty is 0", Variant(), Variant::I4(7), 7},
  };
  // Each row calls Add (DISPID 1) with rgvarg holding b then a: " 40 " parses to 40 for 40+2; 2.5
  // rounds to 2 for 3+2=5; True becomes -1 for -1+10=9; Empty becomes 0 for 0+7=7.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Variant result;
    ASSERT_EQ(Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {row.b, row.a}, {}, result.Receive()),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, row.sum);
  }
  // By-reference arguments are read through their pointer.
  LONG forty = 40;
  BSTR two = SysAllocString(u"2");
  Variant refA = Variant::RefI4(&forty);
  Variant refB = Variant::RefBstr(&two);
  Variant result;
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {refB, refA}, {}, result.Receive()), S_OK);
  EXPECT_EQ(result.lVal, 42);
  SysFreeString(two);
}

TEST_F(Dispatch, ArgumentErrorsNameTheArgument) {
  Variant result;
  UINT argErr = 99;
  Variant word = Variant::Utf8("seven");
  Variant one = Variant::I4(1);
  // "seven" sits in rgvarg[0], the last argument, and cannot convert to LONG, so argErr is 0.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {word, one}, {}, result.Receive(), &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // rgvarg[0]: the second argument
  Variant huge = Variant::R8(1e12);
  // 1e12 lies beyond LONG's range, so the result is DISP_E_OVERFLOW, and argErr 1 points at
  // rgvarg[1], the first argument.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one, huge}, {}, result.Receive(), &argErr), DISP_E_OVERFLOW);
  EXPECT_EQ(argErr, 1u);
  Variant null = Variant::Null();
  // Null does not convert to LONG, and the failed call leaves the result VT_EMPTY.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {null, one}, {}, result.Receive(), &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(result.vt, VT_EMPTY);

  // Add takes exactly two arguments, so one or three is a count error.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one}, {}, result.Receive()), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one, one, one}, {}, result.Receive()), DISP_E_BADPARAMCOUNT);
  // Naming B while giving nothing for A leaves a required parameter unfilled.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one}, {1}, result.Receive()), DISP_E_PARAMNOTOPTIONAL);
  // Position 5 is no parameter of Add; argErr 0 names the offending rgvarg entry.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one, one}, {5}, result.Receive(), &argErr),
            DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(argErr, 0u);
  // A named argument for a parameter a positional one already filled.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one, one}, {0}, result.Receive(), &argErr),
            DISP_E_PARAMNOTFOUND);
  // Naming B twice also fails, and argErr 1 points at the second of the two named entries.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {one, one}, {1, 1}, result.Receive(), &argErr),
            DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(argErr, 1u);
}

TEST_F(Dispatch, MembersAreChosenByDispidAndKind) {
  Variant result;
  Variant value = Variant::Utf8("Ada");
  // No member has DISPID 77.
  EXPECT_EQ(Call(77, DISPATCH_METHOD, {}, {}, result.Receive()), DISP_E_MEMBERNOTFOUND);
  // Add is a method, not a property to write; Calls can only be read.
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYPUT, {value}, {DISPID_PROPERTYPUT}, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // DISPID 6 answers only a property get; neither a put nor a plain method call reaches it.
  EXPECT_EQ(Call(6, DISPATCH_PROPERTYPUT, {value}, {DISPID_PROPERTYPUT}, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(6, DISPATCH_METHOD, {}, {}, result.Receive()), DISP_E_MEMBERNOTFOUND);
  // Name has a put but no put-by-reference.
  EXPECT_EQ(Call(2, DISPATCH_PROPERTYPUTREF, {value}, {DISPID_PROPERTYPUT}, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Flags of 0 request no kind of call, which is an invalid argument rather than a missing member.
  EXPECT_EQ(Call(2, 0, {}, {}, result.Receive()), E_INVALIDARG);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // riid must be IID_NULL; a non-null riid, even the object's own interface ID, gives
  // DISP_E_UNKNOWNINTERFACE.
  EXPECT_EQ(m_object->Invoke(6, ICalculator::kIid, 0, DISPATCH_PROPERTYGET, &none, result.Receive(),
                             nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);

  // Property put and get share DISPID 2.
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYPUT, {value}, {DISPID_PROPERTYPUT}, nullptr), S_OK);
  // The get reads back the text that the put stored.
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, {}, result.Receive()), S_OK);
  EXPECT_EQ(BstrView(result.bstrVal), u"Ada");
  // A method without a result leaves an empty result.
  ASSERT_EQ(Call(7, DISPATCH_METHOD, {}, {}, result.Receive()), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST_F(Dispatch, InvokeByNameDrivesTheObjectLikeAScript) {
  Variant result;
  std::vector<Variant> args;
  args.push_back(Variant::I4(2));
  args.push_back(Variant::Utf8("3"));
  // The text "3" converts to 3, so Add returns 5.
  ASSERT_EQ(InvokeByName(m_object.Get(), u"add", DISPATCH_METHOD, {args.data(), args.size()},
                         result.Receive()),
            S_OK);
  EXPECT_EQ(result.lVal, 5);

  Variant name = Variant::Utf8("Lin");
  // Names match without regard to case for the put and the get alike.
  ASSERT_EQ(InvokeByName(m_object.Get(), u"name", DISPATCH_PROPERTYPUT, {&name, 1}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(m_object.Get(), u"Name", DISPATCH_PROPERTYGET, {}, result.Receive()),
            S_OK);
  EXPECT_EQ(BstrView(result.bstrVal), u"Lin");
  ASSERT_EQ(InvokeByName(m_object.Get(), u"calls", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {},
                         result.Receive()),
            S_OK);
  // After the single Add above, Calls reads 1.
  EXPECT_EQ(result.lVal, 1);

  // A result nobody asked for is freed, not leaked (ASan would report the BSTR).
  ASSERT_EQ(InvokeByName(m_object.Get(), u"Name", DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
  // A VARIANT parameter receives the argument as it is, by-reference ones dereferenced.
  LONG number = 4;
  Variant ref = Variant::RefI4(&number);
  // TypeOf reports the VARTYPE it was given; VT_I4 rather than a by-reference type shows that the
  // reference was followed.
  ASSERT_EQ(InvokeByName(m_object.Get(), u"TypeOf", DISPATCH_METHOD, {&ref, 1}, result.Receive()),
            S_OK);
  EXPECT_EQ(result.lVal, VT_I4);
}

TEST_F(Dispatch, AFailingMemberFillsExcepInfo) {
  Variant result;
  // Fail takes the HRESULT it should fail with.
  Variant code = Variant::I4(E_ACCESSDENIED);
  EXCEPINFO info{};
  ASSERT_EQ(
      InvokeByName(m_object.Get(), u"Fail", DISPATCH_METHOD, {&code, 1}, result.Receive(), &info),
      DISP_E_EXCEPTION);
  // scode carries the member's HRESULT; the source, description and help-file BSTRs belong to the
  // caller, who frees all three.
  EXPECT_EQ(info.scode, E_ACCESSDENIED);
  EXPECT_EQ(BstrToUtf8(info.bstrSource), "ICalculator");
  EXPECT_EQ(BstrToUtf8(info.bstrDescription), "asked to fail");
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // Without EXCEPINFO the failure is still DISP_E_EXCEPTION, and the description does not
  // stick to the next failure.
  ASSERT_EQ(InvokeByName(m_object.Get(), u"Fail", DISPATCH_METHOD, {&code, 1}, nullptr),
            DISP_E_EXCEPTION);
}

TEST_F(Dispatch, ObjectsUsedAsValuesGiveTheirDefaultValue) {
  Variant result;
  std::vector<Variant> args;
  // One Add on m_object first, so its Calls, which is its default value, becomes 1.
  args.push_back(Variant::I4(1));
  args.push_back(Variant::I4(1));
  ASSERT_EQ(
      InvokeByName(m_object.Get(), u"Add", DISPATCH_METHOD, {args.data(), 2}, result.Receive()),
      S_OK);
  ComPtr<IDispatch> other;
  // A second calculator receives m_object as an argument, so only m_object's Calls feeds the sum.
  ASSERT_EQ(Calculator::Create(nullptr, IID_IDispatch, other.ReceiveVoid()), S_OK);
  // Add(object, 10): the object's default value (its Calls, 1) plus 10.
  std::vector<Variant> withObject;
  withObject.push_back(Variant::Dispatch(m_object.Get()));
  withObject.push_back(Variant::I4(10));
  ASSERT_EQ(
      InvokeByName(other.Get(), u"Add", DISPATCH_METHOD, {withObject.data(), 2}, result.Receive()),
      S_OK);
  EXPECT_EQ(result.lVal, 11);
}

}  // namespace
}  // namespace platform::com::test
