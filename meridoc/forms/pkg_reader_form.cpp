// The viewer's main window.
#include "meridoc/forms/pkg_reader_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <system_error>

#include "common/folder_cleanup.h"
#include "common/wait_with_messages.h"
#include "common/working_folder.h"
#include "meridoc/forms/about_box.h"
#include "meridoc/forms/browser_pane.h"
#include "meridoc/forms/entry_items.h"
#include "meridoc/forms/form_add_net.h"
#include "meridoc/forms/viewer_dialogs.h"
#include "meridoc/material_set_file.h"
#include "meridoc/viewer_startup.h"
#include "package_viewing/download_name.h"
#include "package_viewing/material_text.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;

// The side pages are this wide when the description box is ticked and 1 pixel wide when it is not;
// see checkabsClick.
constexpr int kRightPagesWidth = 212;
constexpr int kNameColumnWidth = 120;
constexpr int kLocationColumnWidth = 500;
const QString kClearSetQuestion = QStringLiteral("要清空素材集列表么？");

QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

// Both material lists are built here. Each has two columns (name, location), selects whole rows
// one at a time, allows no editing and no sorting. Row order is therefore the user's order, which
// the move buttons and set saving rely on.
QTreeWidget* MakeMaterialList(const char* name, const QString& accessibleName, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setAccessibleName(accessibleName);
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("素材"), QStringLiteral("位置")});
  list->setColumnWidth(0, kNameColumnWidth);
  list->setColumnWidth(1, kLocationColumnWidth);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  // Grid lines between the cells; a selected row keeps the usual highlight.
  list->setStyleSheet(QStringLiteral(
      "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
      "QTreeView::item:selected { background: palette(highlight); "
      "color: palette(highlighted-text); }"));
  return list;
}

// A local shorthand, so the handlers compare row kinds without naming the class each time.
int IconOf(const QTreeWidgetItem* item) { return EntryItems::IconOf(item); }

}  // namespace

// m_net's waits go through WaitWithMessages, which keeps the event loop turning while a network
// wait runs. FormCreate runs last, after every widget it touches (m_checkabs, m_advPage, m_list)
// has been built.
TPkgReaderForm::TPkgReaderForm(ViewerServices services, const fs::path& file,
                               platform::InstanceListener* listener, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_listener(listener),
      m_session(*this, m_services.shell, m_services.prompts, m_services.http, m_services.places,
                m_services.library),
      m_net(m_services.http, m_services.prompts,
            [this](std::chrono::milliseconds duration) { WaitWithMessages(duration); }) {
  setObjectName(QStringLiteral("PkgReaderForm"));
  setWindowTitle(kProductTitle + QStringLiteral("-V2.0"));
  setMinimumSize(486, 408);

  auto* centre = new QHBoxLayout;
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(2);
  m_pageControl = new QTabWidget(this);
  m_pageControl->setObjectName(QStringLiteral("PageControl"));
  m_pageControl->setAccessibleName(QStringLiteral("素材"));
  m_ts1 = new QWidget(m_pageControl);
  m_ts1->setObjectName(QStringLiteral("ts1"));
  auto* tabLayout = new QVBoxLayout(m_ts1);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  m_wb1 = new BrowserPane(m_ts1);
  m_wb1->setAccessibleName(QStringLiteral("素材内容"));
  tabLayout->addWidget(m_wb1);
  // The tab caption starts empty. FormActivate sets it to the current file's name, and the session
  // may change it through SetTabCaption.
  m_pageControl->addTab(m_ts1, QString());
  connect(m_wb1, &BrowserPane::LoadFinished, this, &TPkgReaderForm::LoadFinished);
  centre->addWidget(m_pageControl, 1);
  centre->addWidget(BuildRightPages());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(BuildTopBar());
  layout->addLayout(centre, 1);
  layout->addWidget(BuildBottomBar());

  FormCreate(file);
}

// Cleanup of the temporary root is left to FormDestroy, which acts only after FormClose has run.
TPkgReaderForm::~TPkgReaderForm() { FormDestroy(); }

// A standardIcon of -1 means no icon, and empty text means an icon-only button. For example, text
// with icon gives text under icon, text without icon gives text only, and no text gives icon only,
// because the style set on the next line overrides the earlier one.
QToolButton* TPkgReaderForm::AddToolButton(QWidget* bar, const char* name, const QString& text,
                                           const QString& hint, int standardIcon,
                                           void (TPkgReaderForm::*handler)()) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setToolTip(hint);
  // An icon-only button is read out (and found by automation) by its hint.
  button->setAccessibleName(text.isEmpty() ? hint : text);
  button->setAccessibleDescription(hint);
  button->setAutoRaise(true);
  if (standardIcon >= 0)
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)));
  button->setToolButtonStyle(text.isEmpty() || standardIcon < 0 ? Qt::ToolButtonTextOnly
                                                                : Qt::ToolButtonTextUnderIcon);
  if (text.isEmpty()) button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The pointer-to-member is captured per button, so one helper wires every handler.
  connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  bar->layout()->addWidget(button);
  return button;
}

QWidget* TPkgReaderForm::BuildTopBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("TopBar"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  AddToolButton(bar, "TBBack", QStringLiteral("后退"), QStringLiteral("后退"), QStyle::SP_ArrowBack,
                &TPkgReaderForm::TBBackClick);
  AddToolButton(bar, "TBForward", QStringLiteral("前进"), QStringLiteral("前进"),
                QStyle::SP_ArrowForward, &TPkgReaderForm::TBForwardClick);
  AddToolButton(bar, "TBStop", QStringLiteral("停止"), QStringLiteral("停止"),
                QStyle::SP_BrowserStop, &TPkgReaderForm::TBStopClick);
  AddToolButton(bar, "TBFresh", QStringLiteral("刷新"), QStringLiteral("刷新"),
                QStyle::SP_BrowserReload, &TPkgReaderForm::TBFreshClick);
  AddToolButton(bar, "ToolButton6", QStringLiteral("音量控制"), QStringLiteral("音量控制"),
                QStyle::SP_MediaVolume, &TPkgReaderForm::ToolButton6Click);
  AddToolButton(bar, "ToolButton5", QStringLiteral("帮助"), QStringLiteral("帮助"),
                QStyle::SP_DialogHelpButton, &TPkgReaderForm::ToolButton5Click);

  m_staTitle = new QLabel(bar);
  m_staTitle->setObjectName(QStringLiteral("StaTitle"));
  m_staTitle->setAccessibleDescription(QStringLiteral("素材标题"));
  m_staTitle->setTextFormat(Qt::PlainText);  // titles come from packages and servers
  m_staTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_staTitle->setAutoFillBackground(true);
  QPalette palette = m_staTitle->palette();
  palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));  // the workspace colour
  palette.setColor(QPalette::WindowText, Qt::white);
  m_staTitle->setPalette(palette);
  QFont titleFont = m_staTitle->font();
  titleFont.setBold(true);
  titleFont.setPointSize(titleFont.pointSize() + 2);
  m_staTitle->setFont(titleFont);
  m_staTitle->setMinimumWidth(60);
  // Ignored horizontally, so a long title never widens the window; it is clipped instead.
  m_staTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  m_staTitle->setContentsMargins(6, 0, 6, 0);
  layout->addWidget(m_staTitle, 1);

  m_checkabs = new QCheckBox(QStringLiteral("素材描述"), bar);
  m_checkabs->setObjectName(QStringLiteral("checkabs"));
  m_checkabs->setToolTip(QStringLiteral("查看关键字及打开网络素材夹"));
  connect(m_checkabs, &QCheckBox::clicked, this, &TPkgReaderForm::checkabsClick);
  layout->addWidget(m_checkabs);
  return bar;
}

QWidget* TPkgReaderForm::BuildRightPages() {
  m_advPage = new QTabWidget(this);
  m_advPage->setObjectName(QStringLiteral("AdvPage"));
  m_advPage->setAccessibleName(QStringLiteral("素材描述"));
  // A width of 1 hides the side pages while keeping them in the layout. checkabsClick switches
  // between 1 and kRightPagesWidth.
  m_advPage->setFixedWidth(1);
  // The three page names fit the 212 pixels side by side.
  m_advPage->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
  m_memoEd = new QPlainTextEdit(m_advPage);
  m_memoEd->setObjectName(QStringLiteral("MemoEd"));
  m_memoEd->setAccessibleName(QStringLiteral("素材属性"));
  m_memoEd->setReadOnly(true);
  m_advPage->addTab(m_memoEd, QStringLiteral("素材属性"));
  m_advPage->addTab(BuildMaterialSetPage(), QStringLiteral("素材集"));
  m_advPage->addTab(BuildNetFolderPage(), QStringLiteral("网络素材夹"));
  return m_advPage;
}

QWidget* TPkgReaderForm::BuildMaterialSetPage() {
  auto* page = new QWidget(m_advPage);
  page->setObjectName(QStringLiteral("MaterialSetPage"));
  auto* bar = new QWidget(page);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  AddToolButton(bar, "TBMload", QString(), QStringLiteral("打开素材集"),
                QStyle::SP_DialogOpenButton, &TPkgReaderForm::TBMloadClick);
  AddToolButton(bar, "TBMSave", QString(), QStringLiteral("保存素材集"),
                QStyle::SP_DialogSaveButton, &TPkgReaderForm::TBMSaveClick);
  AddToolButton(bar, "TBAddLoacl", QString(), QStringLiteral("添加素材-从本地"),
                QStyle::SP_FileDialogNewFolder, &TPkgReaderForm::TBAddLoaclClick);
  AddToolButton(bar, "TBMDel", QString(), QStringLiteral("删除选中素材"), QStyle::SP_TrashIcon,
                &TPkgReaderForm::TBMDelClick);
  AddToolButton(bar, "ToolButton3", QString(), QStringLiteral("清空列表"),
                QStyle::SP_DialogResetButton, &TPkgReaderForm::ToolButton3Click);
  AddToolButton(bar, "TBMup", QString(), QStringLiteral("素材上移"), QStyle::SP_ArrowUp,
                &TPkgReaderForm::TBMupClick);
  AddToolButton(bar, "tbmdown", QString(), QStringLiteral("素材下移"), QStyle::SP_ArrowDown,
                &TPkgReaderForm::tbmdownClick);
  barLayout->addStretch();
  m_list = MakeMaterialList("List", QStringLiteral("素材集"), page);
  // The clicked item is ignored; ListDblClick reads the current item itself.
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addWidget(m_list, 1);
  return page;
}

QWidget* TPkgReaderForm::BuildNetFolderPage() {
  auto* page = new QWidget(m_advPage);
  page->setObjectName(QStringLiteral("NetFolderPage"));
  auto* bar = new QWidget(page);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  AddToolButton(bar, "ToolButton13", QStringLiteral("网络收藏夹"), QStringLiteral("打开网络收藏夹"),
                QStyle::SP_DriveNetIcon, &TPkgReaderForm::TBAddNetClick);
  AddToolButton(bar, "TBMwebsave", QString(), QStringLiteral("选中素材另存为"),
                QStyle::SP_DialogSaveButton, &TPkgReaderForm::TBMwebsaveClick);
  barLayout->addStretch();
  m_listmed = MakeMaterialList("listmed", QStringLiteral("网络素材夹"), page);
  connect(m_listmed, &QTreeWidget::itemDoubleClicked, this, [this] { ListmedDblClick(); });
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addWidget(m_listmed, 1);
  return page;
}

QWidget* TPkgReaderForm::BuildBottomBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("BottomBar"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  m_panelStatus = new QLabel(bar);
  m_panelStatus->setObjectName(QStringLiteral("PanelStatus"));
  m_panelStatus->setAccessibleDescription(QStringLiteral("状态"));
  m_panelStatus->setTextFormat(Qt::PlainText);
  m_panelStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_panelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(m_panelStatus, 1);
  m_speedButton1 = new QPushButton(QStringLiteral("关于.."), bar);
  m_speedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  m_speedButton1->setFlat(true);
  connect(m_speedButton1, &QPushButton::clicked, this, &TPkgReaderForm::SpeedButton1Click);
  layout->addWidget(m_speedButton1);
  m_panelCopyright = new QLabel(QStringLiteral("QELDA 多媒体教学素材库 © QELDA 教育科技"), bar);
  m_panelCopyright->setObjectName(QStringLiteral("PanelCopyright"));
  m_panelCopyright->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_panelCopyright->setToolTip(m_services.makerAddress);
  // QLabel has no double-click signal, so the window filters the label's events and catches the
  // double click in eventFilter.
  m_panelCopyright->installEventFilter(this);
  layout->addWidget(m_panelCopyright);
  return bar;
}

bool TPkgReaderForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_panelCopyright && event->type() == QEvent::MouseButtonDblClick) {
    PanelCopyrightDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- start-up and close ----

void TPkgReaderForm::FormCreate(const fs::path& file) {
  // IsFirstWindow is asked before this window registers. The first window clears whatever an
  // earlier run left in the temporary root.
  if (m_registry.IsFirstWindow()) common::ClearTempRoot(m_services.places.tempRoot);
  m_session.SetCurrentFile(file);
  m_checkabs->setChecked(false);
  std::error_code error;
  // A missing file still gets a window: it is raised and its title reports the missing file.
  // Registration and listening go ahead as usual.
  if (!fs::exists(file, error)) {
    BringToFront();
    SetTitle(MissingFileTitle(Text(file)));
  }
  // When registration gives no slot, slot 1 is used. The slot decides the title the listener
  // answers to.
  m_slot = m_registry.RegisterWindow(file.string()).value_or(1);
  m_appTitle = ApplicationTitle(m_slot);
  if (m_listener != nullptr) m_listener->Listen(m_appTitle);
  if (IsMaterialSetFile(file) && fs::exists(file, error)) {
    // A set given to the viewer (the desktop's choice for ".med") shows in its page, as if loaded
    // with its button.
    LoadMaterialSet(file);
    m_checkabs->setChecked(true);
    checkabsClick();
    // Index 1 is the material set page, after the properties page.
    m_advPage->setCurrentIndex(1);
  }
}

void TPkgReaderForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show opens the material; later shows, such as restoring from minimized, do
  // nothing here.
  if (!m_firstShow) return;
  m_firstShow = false;
  // Opened once the window is on screen, outside the show: the open may bring up a box.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// Runs when the window is first shown and when one of the window's own forms (the about box, the
// network-folder dialog) closes. Coming back from another program, a file dialog or a message box
// is no activation here: the material stays as the user left it, and nothing is handed to an
// outside program again.
void TPkgReaderForm::FormActivate() {
  // An activation while a download runs waits for it: the download ends with its own open.
  if (m_closed || m_session.IsDownloading()) return;
  // The window is placed at (70, 20) and sized to the screen minus those offsets, never below its
  // minimum. For example, a 1920×1080 screen gives a 1850×1060 window.
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->geometry();
    setGeometry(70, 20, std::max(minimumWidth(), available.width() - 70),
                std::max(minimumHeight(), available.height() - 20));
  }
  m_pageControl->setTabText(0, QString::fromStdString(m_session.CurrentFile().filename().string()));
  m_pageControl->setCurrentWidget(m_ts1);
  update();
  // A material set shows in its page; the viewer itself is the desktop's program for it.
  if (IsMaterialSetFile(m_session.CurrentFile())) return;
  // Opening the file may hand it to an outside program or start a download.
  m_session.OpenCurrent();
}

void TPkgReaderForm::closeEvent(QCloseEvent* event) {
  // FormCloseQuery never refuses. It first blanks the browser so the shown document is released
  // before the working folder is removed.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TPkgReaderForm::FormCloseQuery() {
  m_wb1->NavigateBlank();
  return true;
}

void TPkgReaderForm::FormClose() {
  // m_closed makes a second close a no-op. It also stops FormActivate from reopening the material
  // after closing.
  if (m_closed) return;
  m_closed = true;
  // The count the registry reports after removing this window is kept for FormDestroy.
  m_countAtClose = m_registry.UnregisterWindow(m_slot);
  const MaterialOpener& opener = m_session.Opener();
  std::error_code error;
  if (!opener.WorkingFolder().empty() && fs::exists(opener.WorkingFolder(), error)) {
    // An outside program still reads the kept folder: it outlives this window and the clearing
    // of the temporary root, until it is old.
    if (opener.KeepWorkingFolder())
      common::MarkWorkingFolderKept(opener.WorkingFolder());
    else
      common::DeleteFolderTree(opener.WorkingFolder());
  }
  // The closing window is no longer one to find.
  if (m_listener != nullptr) m_listener->StopListening();
}

void TPkgReaderForm::FormDestroy() {
  // The temporary root is cleared only when this window went through FormClose and the registry
  // reported no windows left at that point.
  if (m_closed && m_countAtClose == 0) common::ClearTempRoot(m_services.places.tempRoot);
}

void TPkgReaderForm::BringToFront() {
  // A minimized window is restored first; raising it alone would leave it hidden.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TPkgReaderForm::checkabsClick() {
  m_advPage->setFixedWidth(m_checkabs->isChecked() ? kRightPagesWidth : 1);
}

// ---- surface ----

void TPkgReaderForm::SetTitle(const QString& text) {
  m_staTitle->setText(text);
  // repaint draws at once, not at the next event-loop pass. The text therefore appears even while
  // the caller keeps the loop busy with long work.
  m_staTitle->repaint();
}

void TPkgReaderForm::SetTitleHint(const QString& text) {
  m_staTitle->setToolTip(package_viewing::PlainToolTip(text));
}

void TPkgReaderForm::SetStatus(const QString& text) {
  m_panelStatus->setText(text);
  // Painted at once for the same reason as the title.
  m_panelStatus->repaint();
}

void TPkgReaderForm::SetTabCaption(const QString& text) { m_pageControl->setTabText(0, text); }

void TPkgReaderForm::SetDescription(const QString& text) { m_memoEd->setPlainText(text); }

void TPkgReaderForm::Navigate(const fs::path& file, bool bypassCache) {
  m_wb1->NavigateFile(file, bypassCache);
}

void TPkgReaderForm::CloseWindow() {
  // Closing is deferred to the event loop. The caller, such as the session, finishes its own call
  // before closeEvent and FormClose run.
  QTimer::singleShot(0, this, [this] { close(); });
}

// ---- browser buttons and small actions ----

void TPkgReaderForm::TBBackClick() { m_wb1->Back(); }
void TPkgReaderForm::TBForwardClick() { m_wb1->Forward(); }
void TPkgReaderForm::TBStopClick() { m_wb1->Stop(); }
void TPkgReaderForm::TBFreshClick() { m_wb1->Reload(); }

void TPkgReaderForm::ToolButton5Click() {
  // The help page; the old help file's name is looked for after it.
  for (const char* name : {"meridoc.html", "meridoc.chm"}) {
    const fs::path help = m_services.dataFolder / name;
    std::error_code error;
    if (!fs::exists(help, error)) continue;
    // The first help file that exists is the only one tried. A failure to open it is reported, and
    // the loop stops either way.
    if (!m_services.shell.Open(help))
      m_services.prompts.ShowMessage(kPromptCaption,
                                     QStringLiteral("无法打开帮助文件 ") + Text(help));
    return;
  }
  // Reached only when neither help file exists.
  m_services.prompts.ShowMessage(kPromptCaption, QStringLiteral("没有找到帮助文件 meridoc.html"));
}

void TPkgReaderForm::ToolButton6Click() {
  // No function given, or a function that returns false, both lead to the message.
  if (m_services.startVolumeControl && m_services.startVolumeControl()) return;
  m_services.prompts.ShowMessage(
      kPromptCaption,
      QStringLiteral("没有找到音量控制程序(pavucontrol)。请安装它，或使用桌面的音量控制。"));
}

// The about box lives in its own scope, so it is gone before FormActivate runs. FormActivate then
// treats the box's closing as an activation.
void TPkgReaderForm::SpeedButton1Click() {
  {
    TAboutBox about(this);
    about.exec();
  }
  FormActivate();
}

void TPkgReaderForm::PanelCopyrightDblClick() {
  m_wb1->OpenInNewWindow(QUrl(m_services.makerAddress));
}

// ---- material sets ----

void TPkgReaderForm::AddSetEntry(const QString& name, const QString& location) {
  // Set rows are always material rows, with the shared material icon.
  m_list->addTopLevelItem(m_entryItems.Make(EntryIcon::kMaterial, name, location));
}

// A row of -1 or past the end leaves nothing selected.
void TPkgReaderForm::SelectSetRow(int row) {
  m_list->clearSelection();
  if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
    m_list->setCurrentItem(item);
    item->setSelected(true);
  }
}

void TPkgReaderForm::TBMloadClick() {
  // The list is cleared before the dialog opens, so cancelling leaves it empty.
  m_list->clear();
  const std::optional<QString> chosen =
      m_services.dialogs.AskOpenMaterialSet(DialogFolder(m_services.userFolder));
  if (!chosen) return;
  RememberDialogFolder(*chosen);
  LoadMaterialSet(chosen->toStdString());
}

// The last folder used in a dialog wins if it is still a directory; otherwise the given fallback
// is used.
QString TPkgReaderForm::DialogFolder(const fs::path& fallback) const {
  const std::string last = m_registry.ReadDialogFolder();
  std::error_code error;
  if (!last.empty() && fs::is_directory(last, error)) return QString::fromStdString(last);
  return Text(fallback);
}

void TPkgReaderForm::RememberDialogFolder(const QString& chosenFile) {
  // An empty parent folder, as for a bare file name, is not stored.
  const fs::path folder = fs::path(chosenFile.toStdString()).parent_path();
  if (!folder.empty()) m_registry.WriteDialogFolder(folder.string());
}

void TPkgReaderForm::LoadMaterialSet(const fs::path& file) {
  QString error;
  // When reading fails, the error is shown and the list is left untouched; it is cleared only
  // after a successful read.
  const auto entries = ReadMaterialSet(file, error);
  if (!entries) {
    m_services.prompts.ShowMessage(kPromptCaption, error, platform::MessageIcon::kError);
    return;
  }
  m_list->clear();
  // Updates are off while the rows are added, so a long set is drawn once rather than per row.
  m_list->setUpdatesEnabled(false);
  for (const MaterialEntry& entry : *entries) AddSetEntry(entry.name, entry.location);
  m_list->setUpdatesEnabled(true);
}

void TPkgReaderForm::TBMSaveClick() {
  // An empty list has nothing to save, and no dialog opens.
  if (m_list->topLevelItemCount() == 0) return;
  const std::optional<QString> chosen =
      m_services.dialogs.AskSaveMaterialSet(DialogFolder(m_services.setsFolder));
  if (!chosen) return;
  RememberDialogFolder(*chosen);
  std::vector<MaterialEntry> entries;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_list->topLevelItem(i);
    entries.push_back({item->text(0), item->text(1)});
  }
  QString error;
  // The chosen name is passed through MaterialSetFileName before writing, and any write error is
  // shown as an error box.
  if (!WriteMaterialSet(MaterialSetFileName(*chosen).toStdString(), entries, error))
    m_services.prompts.ShowMessage(kPromptCaption, error, platform::MessageIcon::kError);
}

void TPkgReaderForm::TBAddLoaclClick() {
  const QStringList files = m_services.dialogs.AskLocalFiles(DialogFolder(m_services.userFolder));
  // Only the folder of the first chosen file is remembered.
  if (!files.isEmpty()) RememberDialogFolder(files.constFirst());
  for (const QString& file : files)
    AddSetEntry(QString::fromStdString(fs::path(file.toStdString()).filename().string()), file);
}

void TPkgReaderForm::TBMDelClick() {
  QTreeWidgetItem* selected = m_list->currentItem();
  if (selected == nullptr || !selected->isSelected()) return;
  const int row = m_list->indexOfTopLevelItem(selected);
  const int count = m_list->topLevelItemCount();
  delete m_list->takeTopLevelItem(row);
  // After deleting, the row that moved into the deleted place is selected, or the previous row if
  // the last row went. For example, with 3 rows, deleting row 2 selects row 1. Deleting the only
  // row gives -1, so nothing is selected.
  SelectSetRow(row == count - 1 ? row - 1 : row);
}

void TPkgReaderForm::ToolButton3Click() {
  // An empty list is cleared without asking.
  if (m_list->topLevelItemCount() == 0) return;
  // The list is the user's work and is saved nowhere else.
  if (m_services.prompts.AskYesNo(kPromptCaption, kClearSetQuestion)) m_list->clear();
}

void TPkgReaderForm::TBMupClick() {
  QTreeWidgetItem* selected = m_list->currentItem();
  if (selected == nullptr || !selected->isSelected()) return;
  const int row = m_list->indexOfTopLevelItem(selected);
  // The top row, or a row not found (-1), cannot move up.
  if (row <= 0) return;
  QTreeWidgetItem* above = m_list->topLevelItem(row - 1);
  // Texts are swapped rather than the items. Every set row carries the same material icon and
  // kind, so swapping the texts moves the whole entry.
  for (int column : {0, 1}) {
    const QString text = above->text(column);
    above->setText(column, selected->text(column));
    selected->setText(column, text);
  }
  SelectSetRow(row - 1);
}

void TPkgReaderForm::tbmdownClick() {
  QTreeWidgetItem* selected = m_list->currentItem();
  if (selected == nullptr || !selected->isSelected()) return;
  const int row = m_list->indexOfTopLevelItem(selected);
  // The last row cannot move down.
  if (row >= m_list->topLevelItemCount() - 1) return;
  QTreeWidgetItem* below = m_list->topLevelItem(row + 1);
  for (int column : {0, 1}) {
    const QString text = below->text(column);
    below->setText(column, selected->text(column));
    selected->setText(column, text);
  }
  SelectSetRow(row + 1);
}

void TPkgReaderForm::ListDblClick() {
  const QTreeWidgetItem* selected = m_list->currentItem();
  // Only material rows open, and column 1 holds the address.
  if (selected == nullptr || IconOf(selected) != static_cast<int>(EntryIcon::kMaterial)) return;
  m_session.OpenAddress(selected->text(1));
}

// ---- network folder ----

void TPkgReaderForm::WaitWithMessages(std::chrono::milliseconds duration) {
  // Each remaining wait runs a nested event loop that a single-shot timer ends. The window keeps
  // painting and answering input during network waits.
  common::WaitWithMessages(duration, [](std::chrono::milliseconds remaining) {
    QEventLoop loop;
    QTimer::singleShot(remaining, &loop, &QEventLoop::quit);
    loop.exec();
  });
}

// Fill replaces every row of the network list with the browser's current entries.
void TPkgReaderForm::ShowNetEntries() { m_entryItems.Fill(*m_listmed, m_net.Entries()); }

void TPkgReaderForm::TBAddNetClick() {
  // Server settings are reread on each click. If the registry has none, the settings from the last
  // click, or the initial ones, stay.
  if (const auto settings = m_registry.ReadServerSettings()) m_serverSettings = *settings;
  QString server, user, password;
  bool accepted = false;
  {
    // The dialog lives in its own scope. Its fields are copied out before it is destroyed, then
    // FormActivate handles the return to the window.
    TFormAddNet dialog(m_registry, m_serverSettings, this);
    accepted = dialog.exec() == QDialog::Accepted;
    server = dialog.Server();
    user = dialog.User();
    password = dialog.Password();
  }
  FormActivate();
  if (!accepted) return;
  // The list is redrawn only after a successful login.
  if (m_net.Login(server, user, password, m_serverSettings.waitFactor)) ShowNetEntries();
}

void TPkgReaderForm::ListmedDblClick() {
  QTreeWidgetItem* selected = m_listmed->currentItem();
  if (selected == nullptr) return;
  // Activation goes by row index. It either yields an address to open, or it changes the listing
  // (entering a folder or going back), which is then redrawn.
  const NetFolderBrowser::Activation activation =
      m_net.Activate(static_cast<size_t>(m_listmed->indexOfTopLevelItem(selected)));
  if (activation.openAddress) {
    m_session.OpenAddress(*activation.openAddress);
    return;
  }
  ShowNetEntries();
}

void TPkgReaderForm::TBMwebsaveClick() {
  QTreeWidgetItem* selected = m_listmed->currentItem();
  if (selected == nullptr || IconOf(selected) != static_cast<int>(EntryIcon::kMaterial)) return;
  const std::optional<QString> location =
      m_net.MaterialAddress(static_cast<size_t>(m_listmed->indexOfTopLevelItem(selected)));
  if (!location) return;
  const QString name = selected->text(0);
  // The material is downloaded into the web temporary folder first. If the download fails, no save
  // dialog opens.
  const std::optional<fs::path> source = m_session.FetchInto(*location, m_services.webTemp);
  if (!source) return;
  // The last three characters of the address serve as the extension, for example "mp4" from
  // "clip.mp4".
  const QString extension = location->right(3);
  const std::optional<QString> target =
      m_services.dialogs.AskSaveMaterialCopy(DialogFolder(m_services.userFolder), name, extension);
  if (!target) return;
  RememberDialogFolder(*target);
  std::error_code error;
  // An existing target is overwritten. A failure is reported in the title bar rather than in a
  // box.
  fs::copy_file(*source, target->toStdString(), fs::copy_options::overwrite_existing, error);
  if (error) SetTitle(QStringLiteral("素材另存为") + *target + QStringLiteral("失败"));
}

}  // namespace meridoc
