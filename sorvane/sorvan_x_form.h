// The control's form `TSorvanX`: the toolbar, the title line, the "素材描述" box, the browser
// `MyBrowser` beside the description pane `pshow`, and `Timer1`, which browses once 200 ms after
// creation. The rules live in ControlSession; the form wires widgets to it and reports its own
// events (click, key, paint, activation) to the control, which fires them to the page.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "sorvane/control_session.h"

class QCheckBox;
class QLabel;
class QSplitter;
class QTextEdit;
class QTimer;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;

namespace package_viewing {
class PackagePages;
}

namespace sorvane {

// The product line: the form's initial caption, and so the initial `PkgFileName`.
inline const QString kInitialCaption = QStringLiteral("QELDA 多媒体素材浏览器 MERIDOC V2.0 插件版");

// What the form needs of the control that hosts it.
struct FormHooks {
  std::function<std::optional<QString>()> pageAddress;  // the site's page; nullopt: no site
  std::function<void()> requestClose;                   // close the host window, end its loop
  std::function<void(int dispid)> fire;                 // an event without arguments
  std::function<short(short key)> keyPress;             // OnKeyPress: the key the sink leaves
  // Around a browse, which lets the host's events run: the control keeps itself alive.
  std::function<void()> holdControl;
  std::function<void()> releaseControl;
};

// The services the form's logic uses; production ones unless a test hands in its own.
struct FormServices {
  platform::ShellOpener* shell = nullptr;
  platform::UserPrompts* prompts = nullptr;
  platform::HttpClient* http = nullptr;
  std::optional<ControlPlaces> places;
};

class TSorvanX final : public QWidget, private ControlSurface {
  Q_OBJECT
 public:
  TSorvanX(FormHooks hooks, FormServices services = {});
  ~TSorvanX() override;

  // ActiveFormCreate: the counter and the first-control clean-up, then Timer1 starts. False
  // when "CurActive" is not a number (the control is then not created).
  bool ActiveFormCreate(bool firstControl);

  ControlSession& Session() { return *m_session; }

  // Handlers.
  void SBPlayClick();
  void sbsaveClick();
  void ToolButton4Click();
  void ToolButton7Click();
  void sbcloseClick();
  void tbaboutClick();
  void checkabsClick();
  void Timer1Timer();
  void MyBrowserDocumentComplete(const QString& address);

  // Form properties the automation interface maps on; they only need storing.
  struct StoredProperties {
    bool autoScroll = false;
    bool autoSize = false;
    int borderStyle = 0;  // afbNone
    bool keyPreview = false;
    int pixelsPerInch = 96;
    int printScale = 1;  // poProportional
    bool scaled = true;
    QString helpFile;
    bool doubleBuffered = false;
    short cursor = 0;  // crDefault
  };
  StoredProperties& Stored() { return m_stored; }
  // Places the form in the page's element `box` (parent coordinates): a smaller element squeezes
  // it, a larger one keeps it at its largest size in the element's top left corner.
  void PlaceIn(const QRect& box);
  void ApplyBorderStyle(int style);
  void ApplyCursor(short cursor);

 signals:
  // The browser was just made (a host watches what it loads).
  void BrowserCreated(QWidget* browser);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // ControlSurface.
  void SetTitle(const QString& text) override;
  void SetTitleHint(const QString& text) override;
  void SetDescription(const QString& text) override;
  void Navigate(const std::filesystem::path& file, bool bypassCache) override;
  void NavigateBlank() override;
  void SetPlayEnabled(bool enabled) override;
  void SetSaveEnabled(bool enabled) override;
  std::optional<std::filesystem::path> AskSaveFileName(
      const std::filesystem::path& startFolder) override;
  std::optional<QString> PageAddress() override;
  void RequestHostClose() override;

  void BuildTopBar();
  void BuildBrowserAndPane();
  // The browser, made the first time something is shown: a page may hold many controls and only
  // a few of them ever browse, and each browser costs a page in the engine.
  QWebEngineView* Browser();
  QToolButton* AddToolButton(const char* name, const QString& caption, const QString& hint,
                             int standardIcon);
  void Fire(int dispid);

  FormHooks m_hooks;
  std::unique_ptr<platform::ShellOpener> m_ownShell;
  std::unique_ptr<platform::UserPrompts> m_ownPrompts;
  std::unique_ptr<platform::HttpClient> m_ownHttp;
  std::unique_ptr<ControlSession> m_session;
  StoredProperties m_stored;

  QWidget* m_topBar = nullptr;
  QToolButton* m_sbplay = nullptr;
  QToolButton* m_sbsave = nullptr;
  QLabel* m_staTitle = nullptr;
  QCheckBox* m_checkabs = nullptr;
  QSplitter* m_split = nullptr;
  QWebEngineProfile* m_profile = nullptr;
  package_viewing::PackagePages* m_pages = nullptr;
  QWidget* m_browserArea = nullptr;  // holds the browser once it is made
  QWebEngineView* m_browser = nullptr;
  QWidget* m_pshow = nullptr;
  QTextEdit* m_riched = nullptr;
  QTimer* m_timer1 = nullptr;
};

}  // namespace sorvane
