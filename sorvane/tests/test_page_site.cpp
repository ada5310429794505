// The tests' page site.
#include "sorvane/tests/test_page_site.h"

#include "platform/com/bstr.h"

namespace sorvane::testing {

namespace com = platform::com;

HRESULT TestPageSite::GetPageAddress(BSTR* address) {
  // A null out-pointer gets E_POINTER before anything is written; otherwise the stored page
  // address is converted from UTF-8 into a new BSTR for the caller.
  if (address == nullptr) return com::E_POINTER;
  *address = com::Utf8ToBstr(m_pageAddress.toStdString());
  return com::S_OK;
}

HRESULT TestPageSite::GetWindow(void** parentWidget) {
  if (parentWidget == nullptr) return com::E_POINTER;
  *parentWidget = m_window;
  return com::S_OK;
}

HRESULT TestPageSite::RequestClose() {
  ++closeRequests;
  // The count is raised before the optional callback runs, so a callback that reads closeRequests
  // already sees this request.
  if (onClose) onClose();
  return com::S_OK;
}

IPageSite* NewTestPageSite(QWidget* window, const QString& pageAddress) {
  IPageSite* site = nullptr;
  TestPageSite::Create(nullptr, IPageSite::kIid, reinterpret_cast<void**>(&site), window,
                       pageAddress);
  return site;
}

}  // namespace sorvane::testing
