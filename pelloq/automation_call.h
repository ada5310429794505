// What every automation member of the component shares: narrowing BSTR arguments, widening
// results, and keeping C++ exceptions from crossing the interface.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"

namespace pelloq {

// The argument as ANSI bytes; an absent (null) BSTR is an empty text.
inline std::string Narrow(platform::com::BSTR text) { return platform::com::BstrToAnsi(text); }

// Hands `ansi` out as a new BSTR through `out`. E_POINTER without `out`, E_OUTOFMEMORY when the
// string cannot be made.
inline platform::com::HRESULT ReturnText(std::string_view ansi, platform::com::BSTR* out) {
  if (out == nullptr) return platform::com::E_POINTER;
  *out = platform::com::AnsiToBstr(ansi);
  return *out ? platform::com::S_OK : platform::com::E_OUTOFMEMORY;
}

// Runs a member's body; the only exception the rules can raise is running out of memory.
template <class Body>
platform::com::HRESULT GuardCall(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return platform::com::E_OUTOFMEMORY;
  } catch (...) {
    return platform::com::E_FAIL;
  }
}

}  // namespace pelloq
