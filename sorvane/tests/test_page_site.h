// The tests' own page site: a window with a page address into which a control embeds itself.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "platform/com/com_object.h"
#include "sorvane/page_embedding.h"

namespace sorvane::testing {

class TestPageSite final : public platform::com::ComClass<TestPageSite, IPageSite> {
 public:
  TestPageSite(IUnknown* outer, QWidget* window, QString pageAddress)
      : ComClass(outer), m_window(window), m_pageAddress(std::move(pageAddress)) {}

  HRESULT GetPageAddress(BSTR* address) override;
  HRESULT GetWindow(void** parentWidget) override;
  HRESULT RequestClose() override;

  int closeRequests = 0;
  std::function<void()> onClose;

 private:
  QWidget* m_window;
  QString m_pageAddress;
};

// A new site with one reference, handed to the caller.
IPageSite* NewTestPageSite(QWidget* window, const QString& pageAddress);

}  // namespace sorvane::testing
