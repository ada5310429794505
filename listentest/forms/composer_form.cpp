// The composer window.
#include "listentest/forms/composer_form.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/folder_cleanup.h"
#include "listentest/composer.h"
#include "listentest/forms/listentest_about_box.h"
#include "listentest/forms/open_paper_dialog.h"
#include "listentest/forms/preview_form.h"
#include "listentest/forms/test_form.h"

namespace listentest {
namespace {

// The clipboard watcher hands the clipboard to the composer every 300 ms while the window's timer
// runs.
constexpr int kClipboardIntervalMs = 300;

}  // namespace

// The window flags leave out a maximise button. The parts are built in order: the tool bar, then
// the centre (whose list needs the composer's model), then the status bar. The clipboard timer is
// only set up here; showEvent starts it.
TForm1::TForm1(ToolServices& services, ToolWindows& windows, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::WindowSystemMenuHint | Qt::WindowTitleHint),
      m_services(services),
      m_windows(windows) {
  setObjectName("TForm1");
  setWindowTitle(QStringLiteral("QUMAX---英语听力测试工具--组卷"));
  resize(640, 440);

  BuildToolBar();
  setCentralWidget(BuildCentre());
  BuildStatusBar();

  m_timer1.setInterval(kClipboardIntervalMs);
  connect(&m_timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::BuildToolBar() {
  QToolBar* toolBar = addToolBar(QStringLiteral("ToolBar1"));
  toolBar->setObjectName("ToolBar1");
  toolBar->setMovable(false);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Each tool bar action calls a member of this window. "退出" calls QWidget::close, so it goes
  // through closeEvent like closing the window does.
  const auto addTool = [this, toolBar](const QString& caption, const char* name, auto handler) {
    QAction* action = toolBar->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  addTool(QStringLiteral("新试卷"), "newPaperAction", &TForm1::NewPaperClick);
  addTool(QStringLiteral("打开试卷"), "openPaperAction", &TForm1::OpenPaperClick);
  addTool(QStringLiteral("存盘"), "saveAction", &TForm1::SaveClick);
  addTool(QStringLiteral("切换到测试"), "switchToTestAction", &TForm1::SwitchToTestClick);
  addTool(QStringLiteral("打印预览"), "printPreviewAction", &TForm1::PrintPreviewClick);
  addTool(QStringLiteral("退出"), "exitAction", &QWidget::close);
}

QWidget* TForm1::BuildCentre() {
  auto* central = new QWidget(this);
  m_name1 = new QLabel(central);
  m_name1->setObjectName("name1");
  // The name label has no text of its own. It shows whatever name the composer last sent through
  // PaperNameChanged.
  connect(m_windows.composer, &Composer::PaperNameChanged, m_name1, &QLabel::setText);
  auto* nameLine = new QHBoxLayout;
  nameLine->addWidget(new QLabel(QStringLiteral("试卷名称："), central));
  nameLine->addWidget(m_name1, 1);
  auto* left = new QVBoxLayout;
  left->addLayout(nameLine);
  left->addWidget(BuildItemList(central));
  auto* layout = new QHBoxLayout(central);
  layout->addLayout(left, 1);
  layout->addLayout(BuildButtons(central));
  return central;
}

QTableView* TForm1::BuildItemList(QWidget* parent) {
  m_list1 = new QTableView(parent);
  m_list1->setObjectName("List1");
  // The table shows the composer's own model, so items the composer adds, moves or removes appear
  // without a refresh here.
  m_list1->setModel(&m_windows.composer->Model());
  // Only whole single rows can be selected, so SelectedRow finds at most one row. No cell can be
  // edited in place.
  m_list1->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list1->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list1->setShowGrid(true);
  m_list1->setWordWrap(false);
  m_list1->setTextElideMode(Qt::ElideLeft);  // a long path keeps its file name in sight
  // Rows are the font height plus 8 pixels: a 16-pixel font gives 24-pixel rows.
  m_list1->verticalHeader()->setDefaultSectionSize(m_list1->fontMetrics().height() + 8);
  m_list1->verticalHeader()->hide();
  m_list1->horizontalHeader()->setSectionsClickable(false);
  m_list1->horizontalHeader()->setHighlightSections(false);
  // These are the widths of the model's four columns, taken in column order 0 to 3.
  const int widths[] = {80, 150, 70, 80};
  for (int column = 0; column < 4; ++column) m_list1->setColumnWidth(column, widths[column]);
  // Files dropped on the list are added as items (see eventFilter).
  m_list1->setAcceptDrops(true);
  // A table view receives drops on its viewport, so both drops and the filter go on the viewport,
  // not on the table itself.
  m_list1->viewport()->setAcceptDrops(true);
  m_list1->viewport()->installEventFilter(this);
  return m_list1;
}

QVBoxLayout* TForm1::BuildButtons(QWidget* parent) {
  auto* buttons = new QVBoxLayout;
  const auto addButton = [this, parent, buttons](const QString& caption, const char* name,
                                                 auto handler) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, handler);
    buttons->addWidget(button);
  };
  addButton(QStringLiteral("添加试题"), "addItemButton", &TForm1::AddItemClick);
  addButton(QStringLiteral("删除试题"), "deleteItemButton", &TForm1::DeleteItemClick);
  // Up and down share MoveClick and differ only in the step they pass, -1 or +1.
  addButton(QStringLiteral("向上"), "upButton", [this] { MoveClick(-1); });
  addButton(QStringLiteral("向下"), "downButton", [this] { MoveClick(+1); });
  addButton(QStringLiteral("试题预览"), "previewButton", &TForm1::PreviewClick);
  addButton(QStringLiteral("帮助"), "helpButton", &TForm1::HelpClick);
  addButton(QStringLiteral("关于"), "aboutButton", &TForm1::AboutClick);
  // The stretch keeps the buttons packed at the top of the column.
  buttons->addStretch();
  return buttons;
}

void TForm1::BuildStatusBar() {
  auto* maker = new QLabel(kMakerName, this);
  maker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusBar()->addPermanentWidget(maker);
}

// Returns the first selected row, the only one under single selection. Returns nullopt when
// nothing is selected, and callers pass that on to the composer unchanged.
std::optional<int> TForm1::SelectedRow() const {
  const QModelIndexList rows = m_list1->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return rows.first().row();
}

// Makes column 0 of the row current and selects the whole row, replacing the old selection. This
// keeps a moved item selected, so repeated up or down clicks keep moving it.
void TForm1::SelectRow(int row) {
  m_list1->selectionModel()->setCurrentIndex(
      m_list1->model()->index(row, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Every show made by the program, including the return from the test or the preview, runs OnShown
// again, restarts the timer and queues the sound check.
void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not shown again
  m_windows.composer->OnShown();
  m_timer1.start();
  // After the window is up, as the original checked while showing it.
  QTimer::singleShot(0, this, &TForm1::CheckPromptSounds);
}

// When the prompt sounds are found, nothing happens. Otherwise the user is told, the start is
// marked failed, and the window closes, so closeEvent ends the program with status 1.
void TForm1::CheckPromptSounds() {
  QString missing;
  if (FindPromptSounds(m_services.folders.data, missing)) return;
  m_services.prompts.ShowMessage(QStringLiteral("错误"),
                                 QStringLiteral("缺少音频文件，请重新安装软件！"));
  m_startFailed = true;
  close();
}

// The window always accepts the close. Removing the parent uses the error_code overload, so a
// parent that cannot be removed throws nothing and is left in place. `ending` is set before
// ProgramEnded, so windows hidden afterwards do not bring the composer back.
void TForm1::closeEvent(QCloseEvent* event) {
  // The unpack folder goes with the program; its parent only when nothing else is in it.
  if (!m_services.folders.unpack.empty()) {
    common::DeleteFolderTree(m_services.folders.unpack);
    std::error_code ignored;
    std::filesystem::remove(m_services.folders.unpack.parent_path(), ignored);
  }
  m_timer1.stop();
  m_windows.ending = true;
  event->accept();
  emit ProgramEnded(m_startFailed ? 1 : 0);
}

// Only events on the list's viewport are handled here; everything else goes to the base class.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_list1->viewport()) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    // A drag without URLs is left to the view, which does not accept it.
    if (!drag->mimeData()->hasUrls()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList files;
    // Only local files are kept. For example, two dropped files and one web link pass two paths to
    // the composer.
    for (const QUrl& url : drop->mimeData()->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
    // The drop is accepted even when no local file remains; the composer is then not called.
    drop->acceptProposedAction();
    if (!files.isEmpty()) m_windows.composer->AddDroppedFiles(files);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::NewPaperClick() { m_windows.composer->NewPaper(); }

void TForm1::OpenPaperClick() { m_windows.openPaper->ShowDialog(); }

void TForm1::SaveClick() { m_windows.composer->SavePaper(); }

// The composer may refuse the switch, and the composer window then stays as it is. On success the
// test window comes up before the composer hides.
void TForm1::SwitchToTestClick() {
  if (!m_windows.composer->SwitchToTest()) return;
  m_windows.test->show();
  m_windows.test->raise();
  hide();
}

void TForm1::PrintPreviewClick() { m_windows.preview->ShowPrintPreview(); }

void TForm1::AddItemClick() { m_windows.composer->AddItemThroughDialog(); }

// The selection is passed on as is; the composer decides what happens when no row is selected.
void TForm1::DeleteItemClick() { m_windows.composer->RemoveItem(SelectedRow()); }

// The row returned by the composer is selected again. When it returns nothing, the selection is
// left alone.
void TForm1::MoveClick(int step) {
  if (const std::optional<int> row = m_windows.composer->MoveItem(SelectedRow(), step))
    SelectRow(*row);
}

// The preview opens only when the composer returns text. ShowItemPreview then hides this window
// until the preview is hidden again.
void TForm1::PreviewClick() {
  if (const std::optional<QString> text = m_windows.composer->PreviewItem(SelectedRow()))
    m_windows.preview->ShowItemPreview(*text);
}

// When no help file is found, the click does nothing.
void TForm1::HelpClick() {
  if (const std::optional<std::filesystem::path> help = FindHelpFile(m_services.folders.data))
    m_services.shell.Open(*help);
}

// There is one about box, made by the application. It is shown and raised again on each click.
void TForm1::AboutClick() {
  m_windows.about->show();
  m_windows.about->raise();
}

// Runs on every timer tick from each program show until the window closes.
void TForm1::Timer1Timer() { m_windows.composer->PickUpClipboard(m_services.clipboard); }

}  // namespace listentest
