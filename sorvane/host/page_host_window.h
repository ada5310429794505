// The page host's window: a small browser (address bar, back, reload) that shows a page and
// embeds the viewer control over each of its <object> elements for the control's class, placing
// the control's window over the element's box and keeping it there while the page scrolls,
// resizes or reflows. Controls are closed before the page they belong to goes away.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <vector>

#include "platform/com/loader.h"
#include "sorvane/host/hosted_control.h"
#include "sorvane/host/page_object_scan.h"

class QLineEdit;
class QTimer;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace sorvane::host {

class PageArea;

// A page starts at most this many controls; the objects after them keep their fallback content.
// Only three show a package at once anyway (the "CurActive" limit), and each control holds a
// browser of its own.
inline constexpr size_t kMaxControlsPerPage = 100;

class PageHostWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // `loader` creates the controls and must outlive the window; `clsid` is the class a page's
  // classid must name.
  PageHostWindow(platform::com::ModuleLoader& loader, const platform::com::CLSID& clsid,
                 QWidget* parent = nullptr);
  ~PageHostWindow() override;

  void Open(const QUrl& address);

  // The controls of the current page, in document order (stopped ones included).
  const std::vector<std::unique_ptr<HostedControl>>& Controls() const { return m_controls; }
  // The widget the controls' windows are placed in (the page's area, the view filling it).
  QWidget* ControlParent() const;
  QWebEngineView* View() const { return m_view; }
  // The status line's text: the last control message.
  QString StatusText() const;

 signals:
  // After the page's controls were created (count: how many were started).
  void ControlsStarted(int count);
  // After each scan of the page's objects (placement is then up to date).
  void ObjectsPlaced();
  // A browser inside a control finished loading a page from disk or a package (the control's
  // entry page).
  void ControlPageLoaded(const QUrl& address);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  // Reports the control pages `browser` (a QWebEngineView) loads.
  void WatchBrowser(QWidget* browser);

 private:
  void BuildToolBar();
  void OnLoadStarted();
  void OnLoadFinished(bool ok);
  void ScheduleScan();
  void Scan();
  void OnScan(const ObjectScan& scan);
  void StartControls(const ObjectScan& scan);
  void WatchControlBrowsers(QWidget* controlWindow);
  void CloseControls();
  std::string PageAddress() const;

  platform::com::ModuleLoader& m_loader;
  platform::com::CLSID m_clsid;
  QWebEngineProfile* m_profile;
  PageArea* m_area;
  QWebEngineView* m_view;
  QWebEnginePage* m_page;
  QLineEdit* m_address;
  QTimer* m_scanTimer;
  std::vector<std::unique_ptr<HostedControl>> m_controls;
  bool m_controlsStarted = false;
  bool m_pageLoaded = false;       // from loadFinished until the next load starts
  bool m_closed = false;           // from the close until the next Open: no control starts
  bool m_downloadOffered = false;  // since the last load started
  // Bumped when a page is asked for and when it starts loading: replies of scans of the page
  // before are dropped.
  unsigned m_generation = 0;
};

}  // namespace sorvane::host
