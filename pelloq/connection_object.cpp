// Iconnection: each member narrows its arguments, calls the connection rules and widens the
// result. Failures are reported in the results; only OnStartPage returns failure HRESULTs.
#include "pelloq/connection_object.h"

#include "pelloq/automation_call.h"

namespace pelloq {

using platform::com::ComPtr;
using platform::com::E_POINTER;
using platform::com::FAILED;
using platform::com::S_OK;

// The web server hands the page's scripting context here. The code walks context, then Request,
// then IRequest, and keeps the request only when every step succeeds. A failure returns its
// HRESULT and leaves the earlier state as it was.
HRESULT ConnectionObject::OnStartPage(IUnknown* piUnk) {
  if (piUnk == nullptr) return E_POINTER;
  ComPtr<IScriptingContext> context;
  HRESULT hr = piUnk->QueryInterface(IScriptingContext::kIid, context.ReceiveVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> requestObject;
  hr = context->get_Request(requestObject.Receive());
  if (FAILED(hr)) return hr;
  // A success that yields no object is still refused, so m_request is never set to null while
  // m_pageStarted is true.
  if (!requestObject) return E_POINTER;
  ComPtr<IRequest> request;
  hr = requestObject->QueryInterface(IRequest::kIid, request.ReceiveVoid());
  if (FAILED(hr)) return hr;
  m_request = std::move(request);
  m_pageStarted = true;
  return S_OK;
}

// The page's Request is released here, so the object holds it only for the one page.
HRESULT ConnectionObject::OnEndPage() {
  m_pageStarted = false;
  m_request.Reset();
  return S_OK;
}

// pVal is checked before the guarded call, because the early S_OK paths below leave *pVal as the
// caller passed it.
HRESULT ConnectionObject::Login(BSTR HostIP, BSTR UserName, BSTR Password, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  return GuardCall([&] {
    // Without the page's Request object there is no visitor address: nothing is done.
    if (!m_pageStarted || !m_request) return S_OK;
    // The visitor address is read afresh on each call from the page's server variables.
    const std::optional<std::string> visitor = ReadServerVariable(*m_request.Get(), u"REMOTE_ADDR");
    if (!visitor) return S_OK;
    *pVal = m_connection.Login(Narrow(HostIP), Narrow(UserName), Narrow(Password), *visitor);
    return S_OK;
  });
}

// The caller gives the visitor address, so this works without OnStartPage.
HRESULT ConnectionObject::LoginE(BSTR UserIP, BSTR HostIP, BSTR UserName, BSTR Password,
                                 LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  return GuardCall([&] {
    *pVal = m_connection.Login(Narrow(HostIP), Narrow(UserName), Narrow(Password), Narrow(UserIP));
    return S_OK;
  });
}

HRESULT ConnectionObject::Logout() {
  return GuardCall([&] {
    m_connection.Logout();
    return S_OK;
  });
}

HRESULT ConnectionObject::LogoutLink(BSTR HostIP, LONG LinkID, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  return GuardCall([&] {
    *pVal = m_connection.LogoutLink(Narrow(HostIP), LinkID);
    return S_OK;
  });
}

// pVal goes to ReturnText unchecked here. The same holds for every text result below.
HRESULT ConnectionObject::ErrorMessage(LONG errorcode, BSTR* pVal) {
  return GuardCall([&] { return ReturnText(m_connection.ErrorMessage(errorcode), pVal); });
}

HRESULT ConnectionObject::ErrorMessageE(LONG errorcode, BSTR* pVal) {
  return GuardCall([&] { return ReturnText(m_connection.ErrorMessageE(errorcode), pVal); });
}

// Only the kept code changes; it is not passed through GuardCall.
HRESULT ConnectionObject::SetLanguage(LONG LangID) {
  m_connection.SetLanguage(LangID);
  return S_OK;
}

HRESULT ConnectionObject::GetLibCount(BSTR HostIP, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  return GuardCall([&] {
    *pVal = m_connection.GetLibCount(Narrow(HostIP));
    return S_OK;
  });
}

// The host is the one from the last call that named one, such as GetLibCount or Login.
HRESULT ConnectionObject::GetLibInfo(LONG No, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  return GuardCall([&] {
    *pVal = m_connection.GetLibInfo(No);
    return S_OK;
  });
}

HRESULT ConnectionObject::GetLibInfoValue(BSTR Field, BSTR* pVal) {
  return GuardCall([&] { return ReturnText(m_connection.GetLibInfoValue(Narrow(Field)), pVal); });
}

HRESULT ConnectionObject::GetUserRight(BSTR HostIP, BSTR UserName, BSTR* pVal) {
  return GuardCall([&] {
    return ReturnText(m_connection.GetUserRight(Narrow(HostIP), Narrow(UserName)), pVal);
  });
}

HRESULT ConnectionObject::GetUserInfo(BSTR HostIP, BSTR UserName, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  return GuardCall([&] {
    *pVal = m_connection.GetUserInfo(Narrow(HostIP), Narrow(UserName));
    return S_OK;
  });
}

HRESULT ConnectionObject::GetUserInfoValue(BSTR Field, BSTR* pVal) {
  return GuardCall([&] { return ReturnText(m_connection.GetUserInfoValue(Narrow(Field)), pVal); });
}

}  // namespace pelloq
