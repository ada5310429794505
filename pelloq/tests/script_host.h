// What a page's script does with the component: create objects by ProgID through the loader and
// call their members by name through IDispatch::Invoke.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/loader.h"
#include "platform/com/variant.h"

namespace pelloq::testing {

using platform::com::ComPtr;
using platform::com::HRESULT;
using platform::com::IDispatch;
using platform::com::Variant;

// The outcome of one call: Invoke's HRESULT, the failing member's own HRESULT and the result.
struct CallResult {
  HRESULT hr = platform::com::E_FAIL;
  HRESULT memberHr = platform::com::S_OK;
  Variant value;

  // The result as ANSI bytes (what the page's code page makes of the BSTR).
  std::string Ansi() const {
    return value.vt == platform::com::VT_BSTR ? platform::com::BstrToAnsi(value.bstrVal)
                                              : "<not a text>";
  }
  std::string Utf8() const {
    return value.vt == platform::com::VT_BSTR ? platform::com::BstrToUtf8(value.bstrVal)
                                              : "<not a text>";
  }
  platform::com::LONG Long() const {
    return value.vt == platform::com::VT_I4 ? value.lVal : -999999;
  }
};

// Calls `name` with `args` in declared order; `flags` as for Invoke.
inline CallResult Call(IDispatch* object, std::u16string_view name, std::vector<Variant> args = {},
                       platform::com::WORD flags = platform::com::DISPATCH_METHOD) {
  CallResult result;
  platform::com::EXCEPINFO exception{};
  result.hr =
      platform::com::InvokeByName(object, name, flags, args, result.value.Receive(), &exception);
  if (result.hr == platform::com::DISP_E_EXCEPTION) result.memberHr = exception.scode;
  platform::com::SysFreeString(exception.bstrSource);
  platform::com::SysFreeString(exception.bstrDescription);
  platform::com::SysFreeString(exception.bstrHelpFile);
  return result;
}

inline Variant Text(std::string_view utf8) { return Variant::Utf8(utf8); }
inline Variant Long(platform::com::LONG value) { return Variant::I4(value); }
// An absent BSTR: VT_BSTR holding null.
inline Variant NullText() { return Variant::AdoptBstr(nullptr); }

// Creates an object by ProgID as a page does, asking for IDispatch.
inline ComPtr<IDispatch> CreateByProgId(platform::com::ModuleLoader& loader,
                                        std::string_view progId) {
  ComPtr<IDispatch> object;
  const HRESULT hr =
      loader.CreateInstance(progId, nullptr, platform::com::IID_IDispatch, object.ReceiveVoid());
  EXPECT_EQ(hr, platform::com::S_OK) << progId << ": " << loader.LastError();
  return object;
}

}  // namespace pelloq::testing
