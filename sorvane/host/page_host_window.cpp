// The page host's window.
#include "sorvane/host/page_host_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

#include "package_viewing/web/engine_setup.h"

namespace sorvane::host {

// Holds the page view, filling it, and the controls' windows above it; the controls place
// their windows in its coordinates, which are the view's.
class PageArea final : public QWidget {
 public:
  explicit PageArea(QWidget* parent) : QWidget(parent) {}
  QWidget* view = nullptr;
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (view) view->setGeometry(rect());
    if (onResize) onResize();
  }
};

PageHostWindow::PageHostWindow(platform::com::ModuleLoader& loader,
                               const platform::com::CLSID& clsid, QWidget* parent)
    : QMainWindow(parent),
      m_loader(loader),
      m_clsid(clsid),
      // An off-the-record profile of the window's own: several hosts may run at once and
      // nothing of a page stays on disk.
      m_profile(new QWebEngineProfile(this)),
      m_area(new PageArea(this)),
      m_view(new QWebEngineView(m_area)),
      m_page(new QWebEnginePage(m_profile, m_view)),
      m_address(new QLineEdit(this)),
      m_scanTimer(new QTimer(this)) {
  // A page on disk reads no other local file (the controls fetch packages themselves), and
  // nothing it links to goes to the desktop's opener.
  m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  m_view->setPage(m_page);
  m_area->view = m_view;
  m_area->onResize = [this] { ScheduleScan(); };
  setCentralWidget(m_area);
  BuildToolBar();
  statusBar();
  resize(1024, 768);
  setWindowTitle(QStringLiteral("pagehost"));

  m_scanTimer->setSingleShot(true);
  m_scanTimer->setInterval(0);
  connect(m_scanTimer, &QTimer::timeout, this, &PageHostWindow::Scan);
  connect(m_page, &QWebEnginePage::loadStarted, this, &PageHostWindow::OnLoadStarted);
  connect(m_page, &QWebEnginePage::loadFinished, this, &PageHostWindow::OnLoadFinished);
  // A link that turns into a download aborts its navigation: the page shown stays, and the host
  // saves nothing (the request is not accepted, so the engine cancels it).
  connect(m_profile, &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* download) {
            m_downloadOffered = true;
            statusBar()->showMessage(
                tr("pagehost saves no downloads: %1").arg(download->url().toDisplayString()), 5000);
          });
  connect(m_page, &QWebEnginePage::scrollPositionChanged, this, &PageHostWindow::ScheduleScan);
  connect(m_page, &QWebEnginePage::contentsSizeChanged, this, &PageHostWindow::ScheduleScan);
  connect(m_page, &QWebEnginePage::urlChanged, this,
          [this](const QUrl& address) { m_address->setText(address.toDisplayString()); });
  connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("pagehost")
                                   : title + QStringLiteral(" - pagehost"));
  });
}

PageHostWindow::~PageHostWindow() {
  CloseControls();
  // The page goes before its profile.
  delete m_view;
  m_view = nullptr;
}

void PageHostWindow::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
  bar->setObjectName(QStringLiteral("navigation"));
  bar->setMovable(false);
  QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
  back->setObjectName(QStringLiteral("back"));
  connect(back, &QAction::triggered, m_view, &QWebEngineView::back);
  QAction* reload = bar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), tr("Reload"));
  reload->setObjectName(QStringLiteral("reload"));
  connect(reload, &QAction::triggered, m_view, &QWebEngineView::reload);
  m_address->setObjectName(QStringLiteral("address"));
  m_address->setClearButtonEnabled(true);
  bar->addWidget(m_address);
  connect(m_address, &QLineEdit::returnPressed, this, [this] {
    const QUrl address = QUrl::fromUserInput(m_address->text().trimmed(), QDir::currentPath(),
                                             QUrl::AssumeLocalFile);
    if (address.isValid()) Open(address);
  });
}

QWidget* PageHostWindow::ControlParent() const { return m_area; }

QString PageHostWindow::StatusText() const { return statusBar()->currentMessage(); }

void PageHostWindow::Open(const QUrl& address) {
  m_closed = false;
  m_pageLoaded = false;
  ++m_generation;  // a scan of the page being left must start nothing for the next one
  m_address->setText(address.toDisplayString());
  m_view->load(address);
}

std::string PageHostWindow::PageAddress() const { return m_page->url().toString().toStdString(); }

void PageHostWindow::OnLoadStarted() {
  m_downloadOffered = false;
  m_pageLoaded = false;
  ++m_generation;
  CloseControls();
}

void PageHostWindow::OnLoadFinished(bool ok) {
  m_pageLoaded = true;
  // A new page clears what was said about the one before; a download is no failed page.
  if (ok)
    statusBar()->clearMessage();
  else if (!m_downloadOffered)
    statusBar()->showMessage(
        tr("The page could not be loaded: %1").arg(m_page->url().toDisplayString()));
  Scan();
}

void PageHostWindow::ScheduleScan() {
  if (!m_scanTimer->isActive()) m_scanTimer->start();
}

void PageHostWindow::Scan() {
  const unsigned generation = m_generation;
  QPointer<PageHostWindow> self(this);
  m_page->runJavaScript(ObjectScanScript(m_clsid), [self, generation](const QVariant& reply) {
    if (!self || generation != self->m_generation) return;
    const std::optional<ObjectScan> scan =
        ParseObjectScan(reply.toString(), self->m_page->zoomFactor());
    if (scan) self->OnScan(*scan);
  });
}

void PageHostWindow::OnScan(const ObjectScan& scan) {
  if (m_closed) return;  // a scan under way when the window closed starts nothing
  if (!m_controlsStarted) {
    // The page is complete once loading finished; scans before that only place.
    if (!m_pageLoaded) return;
    StartControls(scan);
  }
  const size_t count = std::min(scan.objects.size(), m_controls.size());
  for (size_t i = 0; i < count; ++i) {
    if (!m_controls[i]->IsRunning()) continue;
    RECT rect = scan.objects[i].rect;
    if (!scan.objects[i].visible) rect.right = rect.left, rect.bottom = rect.top;
    m_controls[i]->Place(rect);
  }
  emit ObjectsPlaced();
}

void PageHostWindow::StartControls(const ObjectScan& scan) {
  m_controlsStarted = true;
  int started = 0;
  const size_t count = std::min(scan.objects.size(), kMaxControlsPerPage);
  for (size_t i = 0; i < count; ++i) {
    const EmbeddedObject& object = scan.objects[i];
    const QObjectList before = m_area->children();
    auto control = std::make_unique<HostedControl>();
    const int number = static_cast<int>(i) + 1;
    QPointer<PageHostWindow> self(this);
    ControlStart start{
        .clsid = m_clsid,
        .pkgFileName = object.pkgFileName,
        .site = {.pageAddress = [self] { return self ? self->PageAddress() : std::string(); },
                 .window = m_area,
                 .requestClose =
                     [self] {
                       // Not inside the control's own call: it may still be on the stack.
                       QTimer::singleShot(0, self, [self] {
                         if (self) self->close();
                       });
                     }},
        .position = object.rect,
        .onEvent = [self, number](platform::com::DISPID dispid) {
          // Every repaint fires OnPaint: not worth a line.
          if (self && dispid != kOnPaint)
            self->statusBar()->showMessage(
                tr("Control %1: %2").arg(number).arg(QString::fromLatin1(EventName(dispid))), 3000);
        }};
    const platform::com::HRESULT hr = control->Start(m_loader, std::move(start));
    if (platform::com::FAILED(hr)) {
      statusBar()->showMessage(tr("The viewer control could not be shown: %1")
                                   .arg(QString::fromStdString(control->Error())));
    } else {
      ++started;
      if (!control->Error().empty())
        statusBar()->showMessage(QString::fromStdString(control->Error()));
      for (QObject* child : m_area->children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window == nullptr || window == m_view || before.contains(child)) continue;
        window->raise();
        WatchControlBrowsers(window);
      }
    }
    m_controls.push_back(std::move(control));
  }
  if (scan.objects.size() > kMaxControlsPerPage)
    statusBar()->showMessage(tr("The page holds %1 viewer controls; only the first %2 are shown")
                                 .arg(scan.objects.size())
                                 .arg(kMaxControlsPerPage));
  emit ControlsStarted(started);
}

void PageHostWindow::WatchControlBrowsers(QWidget* controlWindow) {
  for (QWebEngineView* browser : controlWindow->findChildren<QWebEngineView*>())
    WatchBrowser(browser);
  // A control may make its browser only when it first shows something.
  if (controlWindow->metaObject()->indexOfSignal("BrowserCreated(QWidget*)") >= 0)
    connect(controlWindow, SIGNAL(BrowserCreated(QWidget*)), this, SLOT(WatchBrowser(QWidget*)));
}

void PageHostWindow::WatchBrowser(QWidget* browserWidget) {
  auto* browser = qobject_cast<QWebEngineView*>(browserWidget);
  if (browser == nullptr) return;
  QPointer<QWebEngineView> watched(browser);
  connect(browser, &QWebEngineView::loadFinished, this, [this, watched](bool ok) {
    if (!ok || !watched) return;
    const QUrl shown = watched->url();
    if (shown.isLocalFile() || shown.scheme() == QLatin1String(package_viewing::kPackageScheme))
      emit ControlPageLoaded(shown);
  });
}

void PageHostWindow::CloseControls() {
  // Newest first, the reverse of creation.
  while (!m_controls.empty()) {
    m_controls.back()->Close();
    m_controls.pop_back();
  }
  m_controlsStarted = false;
}

void PageHostWindow::closeEvent(QCloseEvent* event) {
  m_closed = true;
  m_scanTimer->stop();
  CloseControls();
  event->accept();
}

}  // namespace sorvane::host
