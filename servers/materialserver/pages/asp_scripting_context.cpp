// The scripting context, its Request object and the server variables as COM objects.
#include "servers/materialserver/pages/asp_scripting_context.h"

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/core/ascii_case.h"

namespace materialserver::pages {
namespace {

namespace com = platform::com;
using com::ComClass;
using com::ComPtr;
using com::HRESULT;
using com::IDispatch;
using pelloq::IRequest;
using pelloq::IRequestDictionary;
using pelloq::IScriptingContext;

// A dictionary of server variables keyed by upper-case name. get_Item converts whatever key it
// gets to text, so a key that converts, such as a number, is looked up by its text form.
class ServerVariables final : public ComClass<ServerVariables, IRequestDictionary> {
 public:
  explicit ServerVariables(com::IUnknown* outer) : ComClass(outer) {}
  HRESULT get_Item(com::VARIANT key, com::VARIANT* value) override {
    if (value == nullptr) return com::E_POINTER;
    com::Variant name;
    // A key that cannot become text is refused with E_INVALIDARG, and *value is left untouched.
    if (com::FAILED(com::VariantChangeType(&name, &key, 0, com::VT_BSTR))) return com::E_INVALIDARG;
    // The key is upper-cased to match the names stored upper case by MakeScriptingContext. For
    // example, "remote_addr" finds REMOTE_ADDR.
    const auto found = m_values.find(platform::ToUpperAscii(com::BstrView(name.bstrVal)));
    // An unknown variable is empty text, as web servers answer.
    *value = com::Variant::Text(found == m_values.end() ? u"" : found->second).Detach();
    return com::S_OK;
  }
  ServerVariableTable m_values;
};

class Request final : public ComClass<Request, IRequest> {
 public:
  explicit Request(com::IUnknown* outer) : ComClass(outer) {}
  HRESULT get_ServerVariables(IDispatch** value) override {
    if (value == nullptr) return com::E_POINTER;
    *value = ComPtr<IDispatch>(m_variables.Get()).Detach();
    return com::S_OK;
  }
  ComPtr<IRequestDictionary> m_variables;
};

class ScriptingContext final : public ComClass<ScriptingContext, IScriptingContext> {
 public:
  explicit ScriptingContext(com::IUnknown* outer) : ComClass(outer) {}
  HRESULT get_Request(IDispatch** value) override {
    if (value == nullptr) return com::E_POINTER;
    *value = ComPtr<IDispatch>(m_request.Get()).Detach();
    return com::S_OK;
  }
  ComPtr<IRequest> m_request;
};

}  // namespace

// All three objects are created first and wired only when every creation succeeded. A failure
// returns an empty pointer, so no half-built context is handed out.
ComPtr<IScriptingContext> MakeScriptingContext(ServerVariableTable variables) {
  ComPtr<IRequestDictionary> dictionary;
  ComPtr<IRequest> request;
  ComPtr<IScriptingContext> context;
  if (com::FAILED(
          ServerVariables::Create(nullptr, IRequestDictionary::kIid, dictionary.ReceiveVoid())) ||
      com::FAILED(Request::Create(nullptr, IRequest::kIid, request.ReceiveVoid())) ||
      com::FAILED(
          ScriptingContext::Create(nullptr, IScriptingContext::kIid, context.ReceiveVoid())))
    return {};
  // Names are upper-cased on the way in. Two names differing only in case end up as one entry, and
  // the one later in the map's order wins.
  for (auto& [name, value] : variables)
    static_cast<ServerVariables*>(dictionary.Get())
        ->m_values[platform::ToUpperAscii(std::u16string_view(name))] = value;
  // The wiring runs from the inside out: the Request holds the dictionary, and the context below
  // holds the Request.
  static_cast<Request*>(request.Get())->m_variables = dictionary;
  static_cast<ScriptingContext*>(context.Get())->m_request = request;
  return context;
}

}  // namespace materialserver::pages
