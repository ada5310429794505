// Session end calls through IDispatch, with arguments as a page would pass them.
#include "servers/materialserver/pages/asp_session_end_calls.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace materialserver::pages {
namespace {

namespace com = platform::com;

// Whole numbers go as 32-bit integers, as the page's own calls pass them.
com::Variant ToVariant(const SessionValue& value) {
  // Text is passed on as its UTF-8 bytes converted by Variant::Utf8.
  if (const auto* text = std::get_if<std::string>(&value)) return com::Variant::Utf8(*text);
  if (const auto* truth = std::get_if<bool>(&value)) return com::Variant::Bool(*truth);
  const double number = std::get<double>(value);
  // Only whole numbers within 32-bit range become I4. For example, 3.0 goes as I4 3, while 3.5,
  // 3e10 and NaN go as R8, since the trunc comparison fails for NaN.
  if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max())
    return com::Variant::I4(static_cast<com::LONG>(number));
  return com::Variant::R8(number);
}

bool MakeCall(const SessionEndCall& call, const DispatchFactory& create) {
  com::ComPtr<com::IDispatch> object;
  // A factory that reports success but yields no object counts as a failed call, so nothing is
  // invoked on null.
  if (com::FAILED(create(call.progId, object.ReceiveVoid())) || !object) return false;
  std::vector<com::Variant> args;
  for (const SessionValue& arg : call.args) args.push_back(ToVariant(arg));
  com::Variant result;
  // The method name is converted from UTF-8 to UTF-16 for the by-name lookup. The call's result is
  // dropped; only its HRESULT decides success.
  return com::SUCCEEDED(com::InvokeByName(object.Get(),
                                          QString::fromStdString(call.method).toStdU16String(),
                                          com::DISPATCH_METHOD, args, result.Receive()));
}

}  // namespace

size_t MakeSessionEndCalls(const std::vector<SessionEndCall>& calls,
                           const DispatchFactory& create) {
  size_t failed = 0;
  for (const SessionEndCall& call : calls) {
    // A std::exception thrown while creating, converting or invoking counts as one failure, and
    // the remaining calls still run.
    try {
      if (!MakeCall(call, create)) ++failed;
    } catch (const std::exception&) {
      ++failed;
    }
  }
  return failed;
}

}  // namespace materialserver::pages
