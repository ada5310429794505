// Member tables of the page-context interfaces and the reading of one server variable.
#include "pelloq/page_context.h"

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace pelloq {

using platform::com::ComPtr;
using platform::com::DispatchMember;
using platform::com::PropertyGet;
using platform::com::Variant;

// Item is bound to DISPID_VALUE, so it is the collection's default member for late-bound callers.
const MemberTable& IRequestDictionary::Members() {
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&IRequestDictionary::get_Item>("Item", platform::com::DISPID_VALUE),
  };
  static constexpr MemberTable kTable{"IRequestDictionary", kMembers};
  return kTable;
}

// The dispatch identities here are what script callers use; C++ callers call the virtual members
// directly.
const MemberTable& IRequest::Members() {
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&IRequest::get_ServerVariables>("ServerVariables", 1),
  };
  static constexpr MemberTable kTable{"IRequest", kMembers};
  return kTable;
}

const MemberTable& IScriptingContext::Members() {
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&IScriptingContext::get_Request>("Request", 1),
  };
  static constexpr MemberTable kTable{"IScriptingContext", kMembers};
  return kTable;
}

// Each step that fails or yields no object ends with nullopt, so the caller never sees a partial
// value.
std::optional<std::string> ReadServerVariable(IRequest& request, std::u16string_view name) {
  ComPtr<IDispatch> collection;
  if (platform::com::FAILED(request.get_ServerVariables(collection.Receive())) || !collection)
    return std::nullopt;
  // As queries for IRequestDictionary and gives null when the collection does not support it.
  const ComPtr<IRequestDictionary> variables = collection.As<IRequestDictionary>();
  if (!variables) return std::nullopt;
  Variant key = Variant::Text(name);
  Variant value;
  if (platform::com::FAILED(variables->get_Item(key, value.Receive()))) return std::nullopt;
  Variant text;
  // Conversion to BSTR turns a number or object value into text; an object gives the text of its
  // default value.
  if (platform::com::FAILED(
          platform::com::VariantChangeType(&text, &value, 0, platform::com::VT_BSTR)))
    return std::nullopt;
  // The text is narrowed to the ANSI code page that the connection rules expect.
  return platform::com::BstrToAnsi(text.bstrVal);
}

}  // namespace pelloq
