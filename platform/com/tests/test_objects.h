// Small objects built on the layer, shared by the tests and the test module: a calculator with
// a dual interface and a notifier that fires events through a connection point.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"

namespace platform::com::test {

// The calculator's dual interface: the pure virtuals are the members that the dispatch table in
// Members routes calls to.
struct ICalculator : IDispatch {
  static constexpr IID kIid = {
      0x5E1A7C30, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xA5}};
  static const MemberTable& Members();
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT Join(BSTR first, BSTR second, VARIANT_BOOL upper, BSTR* joined) = 0;
  virtual HRESULT Fail(LONG code) = 0;
  virtual HRESULT TypeOf(VARIANT value, LONG* vt) = 0;
  virtual HRESULT get_Calls(LONG* calls) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Half(double value, double* half) = 0;
  virtual HRESULT Keep(IDispatch* object) = 0;
};

// Implements ICalculator on ComClass; outer is passed through to the base for aggregation.
class Calculator final : public ComClass<Calculator, ICalculator> {
 public:
  explicit Calculator(IUnknown* outer) : ComClass(outer) {}
  // m_name is owned by the calculator and freed here; it stays null until put_Name is first
  // called.
  ~Calculator() { SysFreeString(m_name); }
  HRESULT Add(LONG a, LONG b, LONG* sum) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT Join(BSTR first, BSTR second, VARIANT_BOOL upper, BSTR* joined) override;
  HRESULT Fail(LONG code) override;
  HRESULT TypeOf(VARIANT value, LONG* vt) override;
  HRESULT get_Calls(LONG* calls) override;
  HRESULT Reset() override;
  HRESULT Half(double value, double* half) override;
  HRESULT Keep(IDispatch* object) override;

 private:
  BSTR m_name = nullptr;
  // The number of Add calls since creation or the last Reset.
  LONG m_calls = 0;
  // The object passed to Keep, held through the variant's reference.
  Variant m_kept;
};

inline constexpr IID DIID_INotifierEvents = {
    0x5E1A7C31, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xA6}};
// The DISPIDs that the notifier fires and that RecordingSink checks for.
inline constexpr DISPID kRangEvent = 1;
inline constexpr DISPID kKeyPressEvent = 11;

struct INotifier : IDispatch {
  static constexpr IID kIid = {
      0x5E1A7C32, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xA7}};
  static const MemberTable& Members();
  // Fires Rang(times) to every sink.
  virtual HRESULT Ring(LONG times) = 0;
  // Fires KeyPress(key by reference) and returns the key the sinks left.
  virtual HRESULT PressKey(SHORT key, SHORT* result) = 0;
};

class Notifier final : public ComClass<Notifier, INotifier, IConnectionPointContainer> {
 public:
  // The ComClass base is built first, so AddConnectionPoint can be called in the initializer;
  // m_events refers to the point that the base keeps for the events IID.
  explicit Notifier(IUnknown* outer)
      : ComClass(outer), m_events(AddConnectionPoint(DIID_INotifierEvents)) {}
  HRESULT Ring(LONG times) override;
  HRESULT PressKey(SHORT key, SHORT* result) override;
  // Gives tests the same connection point that Ring and PressKey fire through.
  ConnectionPoint& Events() { return m_events; }

 private:
  ConnectionPoint& m_events;
};

// Has no methods of its own: events arrive through IDispatch::Invoke with the DISPIDs above, and
// kIid makes the events IID the one the sink is created under.
struct INotifierEvents : IDispatch {
  static constexpr IID kIid = DIID_INotifierEvents;
};

// A sink that records the events it gets and upper-cases a key passed by reference.
class RecordingSink final : public ComClass<RecordingSink, INotifierEvents> {
 public:
  explicit RecordingSink(IUnknown* outer) : ComClass(outer) {}
  // The sink has no type information and knows no names, so callers can reach it only by DISPID.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    // Property gets and puts are refused; only method calls count as events.
    if (flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
    // Every accepted event is recorded, including ones this sink does not otherwise handle.
    events.push_back(dispid);
    // Rang's single argument is read as lVal, so Ring(2) records 2.
    if (dispid == kRangEvent && params->cArgs == 1) arguments.push_back(params->rgvarg[0].lVal);
    // The type is checked before writing through piVal; 'a' (97) becomes 97 - 97 + 65 = 65, which
    // is 'A', and other keys are left as they were.
    if (dispid == kKeyPressEvent && params->rgvarg[0].vt == (VT_I2 | VT_BYREF)) {
      SHORT& key = *params->rgvarg[0].piVal;
      if (key >= 'a' && key <= 'z') key = static_cast<SHORT>(key - 'a' + 'A');
    }
    // onEvent is optional and runs after the event is recorded.
    if (onEvent) onEvent();
    return S_OK;
  }

  std::vector<DISPID> events;
  std::vector<LONG> arguments;
  std::function<void()> onEvent;
};

// The classes that the test module exports and registers.
inline constexpr CLSID CLSID_Calculator = {
    0x5E1A7C40, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xB0}};
inline constexpr CLSID CLSID_Notifier = {
    0x5E1A7C41, 0x1F2B, 0x4C3D, {0x9E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xB1}};

}  // namespace platform::com::test
