// The control's form.
#include "sorvane/sorvan_x_form.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "package_viewing/material_text.h"
#include "package_viewing/web/package_pages.h"
#include "platform/qt/qt_http_client.h"
#include "platform/qt/qt_user_prompts.h"
#include "platform/qt/waiting_shell_opener.h"
#include "sorvane/sorvan_x_about.h"
#include "sorvane/sorvane_interfaces.h"

namespace sorvane {
namespace {

// Timer1 is single-shot: ActiveFormCreate starts it, and 200 ms later browsing starts by itself if
// the play button is enabled.
constexpr int kTimer1Ms = 200;
// The browser's share of the split while the description pane shows; the pane gets the other 21.
constexpr int kBrowserPercent = 79;

}  // namespace

// The hooks are moved in and kept for the form's life; each call through them first checks that
// the hook is set.
TSorvanX::TSorvanX(FormHooks hooks, FormServices services) : m_hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("TSorvanX"));
  setWindowTitle(kInitialCaption);
  // Its own size lies between 480 x 400 and 770 x 570; placed in a page, the page's element
  // decides (PlaceIn).
  setMaximumSize(770, 570);
  resize(770, 570);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);

  // Services the caller leaves null are made here and owned by the form, so the session always
  // gets a shell, prompts and an HTTP client.
  if (services.shell == nullptr) {
    m_ownShell = std::make_unique<platform::WaitingXdgShellOpener>();
    services.shell = m_ownShell.get();
  }
  if (services.prompts == nullptr) {
    m_ownPrompts = std::make_unique<platform::QtUserPrompts>(this);
    services.prompts = m_ownPrompts.get();
  }
  if (services.http == nullptr) {
    m_ownHttp = std::make_unique<platform::QtHttpClient>();
    services.http = m_ownHttp.get();
  }
  // The session gets the form as its ControlSurface and reports back through it; without given
  // places it uses the standard ones.
  m_session = std::make_unique<ControlSession>(
      static_cast<ControlSurface&>(*this), *services.shell, *services.prompts, *services.http,
      services.places ? *services.places : StandardControlPlaces());
  // The package name starts as the initial caption, like the window title.
  m_session->SetPkgFileName(kInitialCaption);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The layout must not push the form past a small element onto the page below it.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  BuildTopBar();
  layout->addWidget(m_topBar);
  BuildBrowserAndPane();
  // The split gets all the height left below the top bar.
  layout->addWidget(m_split, 1);

  m_timer1 = new QTimer(this);
  m_timer1->setObjectName(QStringLiteral("Timer1"));
  m_timer1->setSingleShot(true);
  m_timer1->setInterval(kTimer1Ms);
  connect(m_timer1, &QTimer::timeout, this, &TSorvanX::Timer1Timer);
}

// Without a browser no profile was made either, since both come from Browser(), and nothing needs
// deferring.
TSorvanX::~TSorvanX() {
  if (m_browser == nullptr) return;
  // The engine still reports on the page (the blank document of Destroy) from the event loop,
  // so the browser goes later, and its profile after it (a page must go before its profile).
  m_browser->setParent(nullptr);
  m_profile->setParent(nullptr);
  QWebEngineProfile* profile = m_profile;
  // The profile is deleted only once the browser, and with it its page, has gone.
  connect(m_browser, &QObject::destroyed, profile, [profile] { profile->deleteLater(); });
  m_browser->deleteLater();
  m_browser = nullptr;
}

// An empty caption gives an icon-only button with the hint as tooltip; a caption is shown beside
// the icon.
QToolButton* TSorvanX::AddToolButton(const char* name, const QString& caption, const QString& hint,
                                     int standardIcon) {
  auto* button = new QToolButton(m_topBar);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setToolTip(hint);
  button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)));
  if (!caption.isEmpty()) {
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  m_topBar->layout()->addWidget(button);
  return button;
}

void TSorvanX::BuildTopBar() {
  m_topBar = new QWidget(this);
  m_topBar->setObjectName(QStringLiteral("TopBar"));
  auto* bar = new QHBoxLayout(m_topBar);
  bar->setContentsMargins(2, 2, 2, 2);
  m_sbplay = AddToolButton("sbplay", QStringLiteral("浏览"), QStringLiteral("开始浏览"),
                           QStyle::SP_MediaPlay);
  QToolButton* refresh =
      AddToolButton("ToolButton4", QString(), QStringLiteral("刷新"), QStyle::SP_BrowserReload);
  m_sbsave =
      AddToolButton("sbsave", QString(), QStringLiteral("文件另存为"), QStyle::SP_DialogSaveButton);
  QToolButton* about =
      AddToolButton("tbabout", QStringLiteral("关于"), QString(), QStyle::SP_MessageBoxInformation);
  QToolButton* volume =
      AddToolButton("ToolButton7", QString(), QStringLiteral("音量控制"), QStyle::SP_MediaVolume);
  QToolButton* close = AddToolButton("sbclose", QString(), QStringLiteral("关闭IE窗口"),
                                     QStyle::SP_DialogCloseButton);
  connect(m_sbplay, &QToolButton::clicked, this, &TSorvanX::SBPlayClick);
  connect(refresh, &QToolButton::clicked, this, &TSorvanX::ToolButton4Click);
  connect(m_sbsave, &QToolButton::clicked, this, &TSorvanX::sbsaveClick);
  connect(about, &QToolButton::clicked, this, &TSorvanX::tbaboutClick);
  connect(volume, &QToolButton::clicked, this, &TSorvanX::ToolButton7Click);
  connect(close, &QToolButton::clicked, this, &TSorvanX::sbcloseClick);

  // Plain text keeps a package's title from being read as markup; the title line takes the bar's
  // stretch.
  m_staTitle = new QLabel(m_topBar);
  m_staTitle->setObjectName(QStringLiteral("StaTitle"));
  m_staTitle->setFrameStyle(QFrame::Panel | QFrame::Raised);
  m_staTitle->setLineWidth(2);
  m_staTitle->setMinimumWidth(120);
  m_staTitle->setTextFormat(Qt::PlainText);
  bar->addWidget(m_staTitle, 1);

  // The check box for the description pane sits at the right end of the bar.
  m_checkabs = new QCheckBox(QStringLiteral("素材描述"), m_topBar);
  m_checkabs->setObjectName(QStringLiteral("checkabs"));
  m_checkabs->setToolTip(QStringLiteral("查看PKG文件信息"));
  connect(m_checkabs, &QCheckBox::clicked, this, &TSorvanX::checkabsClick);
  bar->addWidget(m_checkabs);
}

void TSorvanX::BuildBrowserAndPane() {
  m_split = new QSplitter(Qt::Horizontal, this);
  m_split->setObjectName(QStringLiteral("SplitPanel"));
  m_browserArea = new QWidget(m_split);
  m_browserArea->setObjectName(QStringLiteral("BrowserArea"));
  // Blank like an empty browser until one is made.
  m_browserArea->setBackgroundRole(QPalette::Base);
  m_browserArea->setAutoFillBackground(true);
  auto* browserLayout = new QVBoxLayout(m_browserArea);
  browserLayout->setContentsMargins(0, 0, 0, 0);

  m_pshow = new QWidget(m_split);
  m_pshow->setObjectName(QStringLiteral("pshow"));
  auto* paneLayout = new QVBoxLayout(m_pshow);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  m_riched = new QTextEdit(m_pshow);
  m_riched->setObjectName(QStringLiteral("riched"));
  m_riched->setReadOnly(true);
  paneLayout->addWidget(m_riched);
  m_split->addWidget(m_browserArea);
  m_split->addWidget(m_pshow);
  // The sizes 790 and 210 set only the proportion, which the splitter applies to its actual width.
  m_split->setSizes({kBrowserPercent * 10, (100 - kBrowserPercent) * 10});
  // The pane starts hidden; checkabsClick shows it.
  m_pshow->hide();
}

// Made on first use, from Navigate; later calls return the same view.
QWebEngineView* TSorvanX::Browser() {
  if (m_browser != nullptr) return m_browser;
  // A profile of the control's own, kept in memory: nothing of a material stays on disk.
  m_profile = new QWebEngineProfile(this);
  m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  // A package's pages reach its own files and nothing else.
  m_pages = new package_viewing::PackagePages(m_profile, package_viewing::PackageNetworkAllowed());
  m_browser = new QWebEngineView(m_browserArea);
  m_browser->setObjectName(QStringLiteral("MyBrowser"));
  auto* page = new QWebEnginePage(m_profile, m_browser);
  package_viewing::PackagePages::GuardPage(page);
  m_browser->setPage(page);
  // An empty or blank address reaches DocumentComplete as an empty string, so the blank page
  // loaded by NavigateBlank arrives without an address.
  connect(m_browser, &QWebEngineView::loadFinished, this, [this](bool) {
    const QUrl url = m_browser->url();
    MyBrowserDocumentComplete(
        url.isEmpty() || url == QUrl(QStringLiteral("about:blank")) ? QString() : url.toString());
  });
  m_browserArea->layout()->addWidget(m_browser);
  // BrowserCreated lets listeners attach to the view as soon as it exists.
  emit BrowserCreated(m_browser);
  return m_browser;
}

bool TSorvanX::ActiveFormCreate(bool firstControl) {
  // A failing session creation leaves the form's controls as they are and returns false; the
  // control then deletes the form.
  if (!m_session->Create(firstControl)) return false;
  m_checkabs->setChecked(false);
  m_pshow->hide();
  m_sbsave->setEnabled(false);
  // Started last, so the automatic browse runs only after the form is in its starting state.
  m_timer1->start();
  return true;
}

void TSorvanX::SBPlayClick() {
  // The page's events keep flowing during a download; a second click then does nothing.
  if (m_session->IsBrowsing()) return;
  // The control stays referenced through Browse; the hook defers the release, since this handler
  // is still on the stack.
  if (m_hooks.holdControl) m_hooks.holdControl();
  m_session->Browse();
  if (m_hooks.releaseControl) m_hooks.releaseControl();
}

void TSorvanX::sbsaveClick() { m_session->Save(); }

void TSorvanX::ToolButton4Click() {
  if (m_browser) m_browser->reload();
}

void TSorvanX::ToolButton7Click() {
  const QString mixer = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
  // Without the mixer program, or when it cannot be started, the title line says so.
  if (mixer.isEmpty() || !QProcess::startDetached(mixer, {}))
    SetTitle(QStringLiteral("音量控制程序[pavucontrol]没有找到"));
}

void TSorvanX::sbcloseClick() { RequestHostClose(); }

void TSorvanX::tbaboutClick() {
  TSorvanXAbout about(this);
  about.exec();
}

// Showing the pane splits the current width again: at 1000 pixels the browser gets 790 and the
// pane 210.
void TSorvanX::checkabsClick() {
  m_pshow->setVisible(m_checkabs->isChecked());
  if (m_pshow->isVisible()) {
    const int width = m_split->width();
    m_split->setSizes({width * kBrowserPercent / 100, width - width * kBrowserPercent / 100});
  }
  // The page reloads on either change of the check box.
  if (m_browser) m_browser->reload();
}

void TSorvanX::Timer1Timer() {
  m_timer1->stop();
  // If the play button was disabled in the meantime, the automatic browse is skipped.
  if (m_sbplay->isEnabled()) SBPlayClick();
}

void TSorvanX::MyBrowserDocumentComplete(const QString& address) {
  m_session->DocumentComplete(address);
}

// Only the size is bounded by the maximum: a 1000 x 700 box at (5, 5) gives 770 x 570 at (5, 5).
void TSorvanX::PlaceIn(const QRect& box) {
  setGeometry(QRect(box.topLeft(), box.size().boundedTo(maximumSize())));
}

void TSorvanX::ApplyBorderStyle(int style) {
  m_stored.borderStyle = style;
  // No frame of our own for afbNone; the others draw the form's edge.
  setContentsMargins(style == afbNone ? QMargins() : QMargins(1, 1, 1, 1));
  update();
}

// 0 and any number not listed fall to the default branch, which unsets the cursor so the form
// shows its parent's.
void TSorvanX::ApplyCursor(short cursor) {
  m_stored.cursor = cursor;
  // The standard cursor numbers of the form's class library: 0 default, -2 arrow, -3 cross,
  // -4 I-beam, -11 hourglass, -21 hand point.
  switch (cursor) {
    case -2:
      setCursor(Qt::ArrowCursor);
      break;
    case -3:
      setCursor(Qt::CrossCursor);
      break;
    case -4:
      setCursor(Qt::IBeamCursor);
      break;
    case -11:
      setCursor(Qt::WaitCursor);
      break;
    case -21:
      setCursor(Qt::PointingHandCursor);
      break;
    default:
      unsetCursor();
      break;
  }
}

// ---- ControlSurface -----------------------------------------------------------------------

void TSorvanX::SetTitle(const QString& text) {
  m_staTitle->setText(text);
  // repaint paints at once instead of waiting for the event loop, so the text shows even while a
  // long step is still running.
  m_staTitle->repaint();
}

void TSorvanX::SetTitleHint(const QString& text) {
  // The tooltip gets the text after PlainToolTip has turned it into plain text.
  m_staTitle->setToolTip(package_viewing::PlainToolTip(text));
}

void TSorvanX::SetDescription(const QString& text) {
  // The description always replaces what the pane showed before.
  m_riched->clear();
  m_riched->setPlainText(text);
}

void TSorvanX::Navigate(const std::filesystem::path& file, bool bypassCache) {
  QWebEngineView* browser = Browser();
  // bypassCache empties the profile's memory cache first, so the load fetches again.
  if (bypassCache) m_profile->clearHttpCache();
  browser->load(m_pages->AddressOf(file));
}

void TSorvanX::NavigateBlank() {
  // A browser that was never made shows nothing already.
  if (m_browser) m_browser->load(QUrl(QStringLiteral("about:blank")));
}

void TSorvanX::SetPlayEnabled(bool enabled) { m_sbplay->setEnabled(enabled); }

void TSorvanX::SetSaveEnabled(bool enabled) { m_sbsave->setEnabled(enabled); }

std::optional<std::filesystem::path> TSorvanX::AskSaveFileName(
    const std::filesystem::path& startFolder) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Two filters, packages first; the default suffix adds ".pkg" to a name typed without one.
  dialog.setNameFilters({QStringLiteral("Pkg文件 (*.pkg)"), QStringLiteral("其它文件类型 (*)")});
  dialog.setDirectory(QString::fromStdString(startFolder.string()));
  dialog.setDefaultSuffix(QStringLiteral("pkg"));
  // An existing file is never replaced (the logic says so in the title line), so no question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // Cancelling, or accepting with nothing selected, gives nullopt; otherwise the first selected
  // file is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<QString> TSorvanX::PageAddress() {
  // Without a page address hook there is no page address.
  return m_hooks.pageAddress ? m_hooks.pageAddress() : std::nullopt;
}

void TSorvanX::RequestHostClose() {
  if (m_hooks.requestClose) m_hooks.requestClose();
}

// ---- The form's own events, reported to the control -----------------------------------------

void TSorvanX::Fire(int dispid) {
  if (m_hooks.fire) m_hooks.fire(dispid);
}

bool TSorvanX::event(QEvent* event) {
  // Activation and deactivation are reported, then the event goes on to QWidget as usual.
  if (event->type() == QEvent::WindowActivate) Fire(kOnActivate);
  if (event->type() == QEvent::WindowDeactivate) Fire(kOnDeactivate);
  return QWidget::event(event);
}

void TSorvanX::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // OnPaint fires after the form has painted itself, on every paint.
  Fire(kOnPaint);
}

void TSorvanX::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Only a left-button release is reported as OnClick.
  if (event->button() == Qt::LeftButton) Fire(kOnClick);
}

void TSorvanX::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  Fire(kOnDblClick);
}

void TSorvanX::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys without text, such as arrows, and forms without a key hook go straight to QWidget.
  if (text.isEmpty() || !m_hooks.keyPress) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Only the first UTF-16 unit of the text is sent as the key.
  const short key = static_cast<short>(text.at(0).unicode());
  const short answered = m_hooks.keyPress(key);
  // Example: for 'a' (97), an answer of 0 ends here; an answer of 'B' (66) builds an event with
  // text "B" and the original key code; an answer of 97 passes the original event on.
  if (answered == 0) return;  // the page swallowed the key
  if (answered != key) {
    // The page changed the key: what follows sees the page's key.
    QKeyEvent changed(event->type(), event->key(), event->modifiers(),
                      QString(QChar(static_cast<char16_t>(answered))));
    QWidget::keyPressEvent(&changed);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace sorvane
