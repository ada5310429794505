// The host's side of the embedding: the site a hosted control asks for its page's address and
// the widget its window goes into, and through which it asks the host to close. The host passes
// in what the site answers, so the site itself needs no window.
#pragma once

#include <functional>
#include <string>

#include "platform/com/com_object.h"
#include "sorvane/page_embedding.h"

namespace sorvane::host {

struct PageSiteAnswers {
  std::function<std::string()> pageAddress;  // UTF-8, "http://..." or "file:///..."
  void* window = nullptr;                    // the QWidget* controls are placed in
  std::function<void()> requestClose;        // called later, never inside the control's call
};

class PageSite final : public platform::com::ComClass<PageSite, IPageSite> {
 public:
  PageSite(platform::com::IUnknown* outer, PageSiteAnswers answers)
      : ComClass(outer), m_answers(std::move(answers)) {}

  // E_POINTER for a null out-pointer; E_UNEXPECTED once detached.
  platform::com::HRESULT GetPageAddress(platform::com::BSTR* address) override;
  platform::com::HRESULT GetWindow(void** parentWidget) override;
  platform::com::HRESULT RequestClose() override;

  // The host is going away: later calls fail with E_UNEXPECTED (a control may keep the site
  // past the host's window).
  void Detach() { m_answers = {}; }

 private:
  PageSiteAnswers m_answers;
};

}  // namespace sorvane::host
