// The connection automation object: Iconnection over the connection rules, with the page-context
// hook that gives Login the visitor's address.
#pragma once

#include "pelloq/connection.h"
#include "pelloq/page_context.h"
#include "pelloq/pelloq_interfaces.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace pelloq {

// ComClass takes the outer object at construction and implements Iconnection's dispatch over this
// class.
class ConnectionObject final : public platform::com::ComClass<ConnectionObject, Iconnection> {
 public:
  // The client is held by reference and must outlive the object; the module passes one shared
  // caller to every object.
  ConnectionObject(IUnknown* outer, TesslinkCalls& client)
      : ComClass(outer), m_connection(client) {}

  // The web server calls these around each page; the pair bounds how long m_request is held.
  HRESULT OnStartPage(IUnknown* piUnk) override;
  HRESULT OnEndPage() override;
  // The overrides are declared in the same order as Iconnection's members.
  HRESULT Login(BSTR HostIP, BSTR UserName, BSTR Password, LONG* pVal) override;
  HRESULT Logout() override;
  HRESULT ErrorMessage(LONG errorcode, BSTR* pVal) override;
  HRESULT SetLanguage(LONG LangID) override;
  HRESULT GetLibCount(BSTR HostIP, LONG* pVal) override;
  HRESULT GetLibInfo(LONG No, LONG* pVal) override;
  HRESULT GetLibInfoValue(BSTR Field, BSTR* pVal) override;
  HRESULT GetUserRight(BSTR HostIP, BSTR UserName, BSTR* pVal) override;
  HRESULT GetUserInfo(BSTR HostIP, BSTR UserName, LONG* pVal) override;
  HRESULT GetUserInfoValue(BSTR Field, BSTR* pVal) override;
  HRESULT LoginE(BSTR UserIP, BSTR HostIP, BSTR UserName, BSTR Password, LONG* pVal) override;
  HRESULT ErrorMessageE(LONG errorcode, BSTR* pVal) override;
  HRESULT LogoutLink(BSTR HostIP, LONG LinkID, LONG* pVal) override;

 private:
  // The rules object keeps the host, link number, language and fetched records from call to call.
  Connection m_connection;
  platform::com::ComPtr<IRequest> m_request;  // between OnStartPage and OnEndPage
  // Login checks this flag as well as m_request, and OnEndPage clears both.
  bool m_pageStarted = false;
};

}  // namespace pelloq
