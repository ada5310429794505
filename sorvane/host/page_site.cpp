// The host's site for one hosted control.
#include "sorvane/host/page_site.h"

#include "platform/com/bstr.h"

namespace sorvane::host {

using namespace platform::com;

// The out-pointer is nulled first, so any failure after it leaves null. A null conversion result
// is reported as E_OUTOFMEMORY.
HRESULT PageSite::GetPageAddress(BSTR* address) {
  if (address == nullptr) return E_POINTER;
  *address = nullptr;
  if (!m_answers.pageAddress) return E_UNEXPECTED;
  *address = Utf8ToBstr(m_answers.pageAddress());
  return *address != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PageSite::GetWindow(void** parentWidget) {
  if (parentWidget == nullptr) return E_POINTER;
  *parentWidget = m_answers.window;
  return m_answers.window != nullptr ? S_OK : E_UNEXPECTED;
}

// The callback is empty after Detach; otherwise the host's callback runs, and it defers the close
// itself.
HRESULT PageSite::RequestClose() {
  if (!m_answers.requestClose) return E_UNEXPECTED;
  m_answers.requestClose();
  return S_OK;
}

}  // namespace sorvane::host
