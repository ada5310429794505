// The browser on Qt WebEngine.
#include "meridoc/forms/browser_pane.h"

#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "package_viewing/web/package_pages.h"

namespace meridoc {

BrowserPane::BrowserPane(QWidget* parent)
    : QWidget(parent), m_profile(new QWebEngineProfile(this)), m_view(new QWebEngineView(this)) {
  setObjectName(QStringLiteral("wb1"));
  // An off-the-record profile of the window's own: nothing of a material stays on disk, and a
  // page read again comes from the file.
  m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  // Materials load their pictures, sounds and scripts beside them, and nothing else.
  m_pages = new package_viewing::PackagePages(m_profile, package_viewing::PackageNetworkAllowed());
  auto* page = new QWebEnginePage(m_profile, m_view);
  package_viewing::PackagePages::GuardPage(page);
  page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
  m_view->setPage(page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  connect(m_view, &QWebEngineView::loadFinished, this, &BrowserPane::LoadFinished);
}

BrowserPane::~BrowserPane() {
  // The page must go before its profile.
  delete m_view;
  m_view = nullptr;
}

void BrowserPane::NavigateFile(const std::filesystem::path& file, bool bypassCache) {
  if (bypassCache) m_profile->clearHttpCache();
  m_view->load(m_pages->AddressOf(file));
}

void BrowserPane::NavigateBlank() { m_view->load(QUrl(QStringLiteral("about:blank"))); }

void BrowserPane::OpenInNewWindow(const QUrl& url) {
  auto* window = new QWebEngineView();
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->resize(900, 700);
  window->load(url);
  window->show();
}

void BrowserPane::Back() { m_view->back(); }
void BrowserPane::Forward() { m_view->forward(); }
void BrowserPane::Stop() { m_view->stop(); }
void BrowserPane::Reload() { m_view->reload(); }
QUrl BrowserPane::Url() const { return m_view->url(); }

}  // namespace meridoc
