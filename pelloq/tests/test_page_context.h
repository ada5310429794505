// A web server's page context for tests: a scripting context whose Request object answers
// server variables from a table the test fills.
#pragma once

#include <map>
#include <string>

#include "pelloq/page_context.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace pelloq::testing {

using platform::com::ComClass;
using platform::com::ComPtr;

// Answers server-variable lookups by BSTR name from `values`, which a test fills directly.
class TestServerVariables final : public ComClass<TestServerVariables, IRequestDictionary> {
 public:
  explicit TestServerVariables(IUnknown* outer) : ComClass(outer) {}
  HRESULT get_Item(VARIANT key, VARIANT* value) override {
    // A non-BSTR key, a null out pointer and an unknown name all give E_INVALIDARG, so code under
    // test sees a missing variable the same way as a bad call.
    if (key.vt != platform::com::VT_BSTR || value == nullptr) return platform::com::E_INVALIDARG;
    const auto found = values.find(std::u16string(platform::com::BstrView(key.bstrVal)));
    if (found == values.end()) return platform::com::E_INVALIDARG;
    *value = platform::com::Variant::Text(found->second).Detach();
    return platform::com::S_OK;
  }
  // Keys match exactly and case-sensitively: an entry under u"remote_addr" is not found by a
  // lookup for REMOTE_ADDR.
  std::map<std::u16string, std::u16string> values;
};

class TestRequest final : public ComClass<TestRequest, IRequest> {
 public:
  // The variables object is made once here, so every get_ServerVariables returns the same object
  // and values set through Variables() are the ones the code under test reads.
  explicit TestRequest(IUnknown* outer) : ComClass(outer) {
    TestServerVariables::Create(nullptr, IRequestDictionary::kIid, m_variables.ReceiveVoid());
  }
  HRESULT get_ServerVariables(IDispatch** value) override {
    if (value == nullptr) return platform::com::E_POINTER;
    *value = ComPtr<IDispatch>(m_variables.Get()).Detach();
    return platform::com::S_OK;
  }
  // The cast holds because m_variables is only ever set from TestServerVariables::Create in the
  // constructor.
  TestServerVariables& Variables() { return static_cast<TestServerVariables&>(*m_variables.Get()); }

 private:
  ComPtr<IRequestDictionary> m_variables;
};

// A test may make get_Request fail with `requestFailure`.
class TestScriptingContext final : public ComClass<TestScriptingContext, IScriptingContext> {
 public:
  explicit TestScriptingContext(IUnknown* outer) : ComClass(outer) {
    TestRequest::Create(nullptr, IRequest::kIid, m_request.ReceiveVoid());
  }
  HRESULT get_Request(IDispatch** value) override {
    if (value == nullptr) return platform::com::E_POINTER;
    *value = nullptr;
    // Any failing HRESULT in requestFailure is returned as it stands; the default S_OK lets the
    // request through.
    if (platform::com::FAILED(requestFailure)) return requestFailure;
    *value = ComPtr<IDispatch>(m_request.Get()).Detach();
    return platform::com::S_OK;
  }

  TestServerVariables& Variables() { return Request().Variables(); }
  TestRequest& Request() { return static_cast<TestRequest&>(*m_request.Get()); }

  HRESULT requestFailure = platform::com::S_OK;

 private:
  ComPtr<IRequest> m_request;
};

// A new page context with REMOTE_ADDR set to `remoteAddress` (none when empty).
inline ComPtr<TestScriptingContext> MakePageContext(const std::u16string& remoteAddress) {
  ComPtr<IScriptingContext> context;
  TestScriptingContext::Create(nullptr, IScriptingContext::kIid, context.ReceiveVoid());
  auto* page = static_cast<TestScriptingContext*>(context.Get());
  // An empty address leaves REMOTE_ADDR out of the table, so a lookup of it gets E_INVALIDARG.
  if (!remoteAddress.empty()) page->Variables().values[u"REMOTE_ADDR"] = remoteAddress;
  return ComPtr<TestScriptingContext>(page);
}

}  // namespace pelloq::testing
