// The test objects' members and member tables.
#include "platform/com/tests/test_objects.h"

#include <cctype>

#include "platform/com/dispatch.h"
#include "platform/core/ascii_case.h"

namespace platform::com::test {

// Maps each script name and DISPID to a member, with the parameter names in order; Name's get and
// put share DISPID 2 and are told apart by the invoke flags.
const MemberTable& ICalculator::Members() {
  static constexpr DispatchMember kMembers[] = {
      Method<&ICalculator::Add>("Add", 1, "A,B"),
      PropertyGet<&ICalculator::get_Name>("Name", 2),
      PropertyPut<&ICalculator::put_Name>("Name", 2),
      Method<&ICalculator::Join>("Join", 3, "First,Second,Upper"),
      Method<&ICalculator::Fail>("Fail", 4, "Code"),
      Method<&ICalculator::TypeOf>("TypeOf", 5, "Value"),
      PropertyGet<&ICalculator::get_Calls>("Calls", 6),
      Method<&ICalculator::Reset>("Reset", 7),
      Method<&ICalculator::Half>("Half", 8, "Value"),
      Method<&ICalculator::Keep>("Keep", 9, "Object"),
      // The default value: what a script gets when it uses the object as a number or text.
      PropertyGet<&ICalculator::get_Calls>("Value", DISPID_VALUE),
  };
  // Built at compile time and returned by reference, so each call yields the same table.
  static constexpr MemberTable kTable{"ICalculator", kMembers};
  return kTable;
}

// Each successful Add counts one call; Calls and Value read the count back, and Reset clears it.
HRESULT Calculator::Add(LONG a, LONG b, LONG* sum) {
  if (sum == nullptr) return E_POINTER;
  ++m_calls;
  *sum = a + b;
  return S_OK;
}

HRESULT Calculator::get_Name(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = SysAllocStringLen(m_name, SysStringLen(m_name));
  return S_OK;
}

HRESULT Calculator::put_Name(BSTR name) {
  // m_name is replaced by a copy of name; a false result from SysReAllocStringLen is reported as
  // out of memory.
  return SysReAllocStringLen(&m_name, name, SysStringLen(name)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT Calculator::Join(BSTR first, BSTR second, VARIANT_BOOL upper, BSTR* joined) {
  if (joined == nullptr) return E_POINTER;
  std::u16string text(BstrView(first));
  text += BstrView(second);
  // Any nonzero VARIANT_BOOL counts as true here, and only ASCII letters are upper-cased, so "ab"
  // joined with "c" gives "ABC".
  if (upper)
    for (char16_t& c : text) c = platform::ToUpperAscii(c);
  *joined = AllocBstr(text);
  return S_OK;
}

HRESULT Calculator::Fail(LONG code) {
  // The caller's number becomes the returned HRESULT, together with the fixed message.
  return ReportError(static_cast<HRESULT>(code), "asked to fail");
}

HRESULT Calculator::TypeOf(VARIANT value, LONG* vt) {
  *vt = value.vt;
  return S_OK;
}

HRESULT Calculator::get_Calls(LONG* calls) {
  *calls = m_calls;
  return S_OK;
}

HRESULT Calculator::Reset() {
  m_calls = 0;
  return S_OK;
}

HRESULT Calculator::Half(double value, double* half) {
  *half = value / 2;
  return S_OK;
}

HRESULT Calculator::Keep(IDispatch* object) {
  // Replaces any object kept before; Variant::Dispatch adds a reference of its own on the new
  // object.
  m_kept = Variant::Dispatch(object);
  return S_OK;
}

const MemberTable& INotifier::Members() {
  static constexpr DispatchMember kMembers[] = {
      Method<&INotifier::Ring>("Ring", 1, "Times"),
      Method<&INotifier::PressKey>("PressKey", 2, "Key"),
  };
  static constexpr MemberTable kTable{"INotifier", kMembers};
  return kTable;
}

HRESULT Notifier::Ring(LONG times) {
  Variant argument = Variant::I4(times);
  // Rang goes to every advised sink with a single I4 argument, and a failure from Fire is returned
  // to the caller.
  return m_events.Fire(kRangEvent, {&argument, 1});
}

HRESULT Notifier::PressKey(SHORT key, SHORT* result) {
  // The key is passed by reference, so a sink can change it in place, as RecordingSink does for
  // lower-case letters.
  Variant argument = Variant::RefI2(&key);
  // The result of Fire is not checked: the key is returned as the sinks left it.
  m_events.Fire(kKeyPressEvent, {&argument, 1});
  *result = key;
  return S_OK;
}

}  // namespace platform::com::test
