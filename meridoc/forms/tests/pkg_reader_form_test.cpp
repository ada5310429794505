// The main window offscreen, driven through its real buttons: opening a package with a Chinese
// title, the right-hand pages, material sets, the network folder, the about box and closing.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include <unistd.h>

#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/forms/viewer_dialogs.h"
#include "meridoc/material_set_file.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "package_viewing/web/engine_setup.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

// Before the test program's QApplication exists: the browser runs as root in CI, where its
// sandbox refuses to start, and wants contexts shared.
const bool kBrowserPrepared = [] {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  package_viewing::PrepareWebEngine();
  return true;
}();

namespace fs = std::filesystem;
namespace reg = platform::registry;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class ScriptedDialogs final : public ViewerDialogs {
 public:
  std::optional<QString> AskOpenMaterialSet(const QString& folder) override {
    folders.push_back(folder);
    return Next();
  }
  std::optional<QString> AskSaveMaterialSet(const QString& folder) override {
    folders.push_back(folder);
    return Next();
  }
  QStringList AskLocalFiles(const QString& folder) override {
    folders.push_back(folder);
    QStringList chosen = localFiles;
    localFiles.clear();
    return chosen;
  }
  std::optional<QString> AskSaveMaterialCopy(const QString& folder, const QString& proposed,
                                             const QString& extension) override {
    folders.push_back(folder);
    copyRequests.push_back({proposed, extension});
    return Next();
  }
  std::deque<std::optional<QString>> answers;
  QStringList localFiles;
  std::vector<std::pair<QString, QString>> copyRequests;
  QStringList folders;  // where each dialog started

 private:
  std::optional<QString> Next() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Runs `action` on the modal dialog that the next click opens.
template <typename Action>
void OnNextModal(Action action) {
  QTimer::singleShot(0, [action] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    action(modal);
  });
}

// Boxes as the user sees them: a real modal box, which takes the activation (as a window manager
// gives it) until it is answered (OK, at once).
class BoxShowingPrompts final : public platform::UserPrompts {
 public:
  void ShowMessage(const QString& caption, const QString& text, platform::MessageIcon) override {
    texts.push_back(text);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    QTimer::singleShot(0, &box, [&box] {
      box.activateWindow();
      EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isActiveWindow(); }, 5000));
      box.accept();
    });
    box.exec();
  }
  bool AskYesNo(const QString&, const QString&) override { return false; }
  std::optional<QString> AskText(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> AskOpenFileName(const QString&, const QString&) override {
    return std::nullopt;
  }
  void BeginBusy() override {}
  void EndBusy() override {}
  std::vector<QString> texts;
};

// Takes the activation away from the window under test and gives it back, as the window manager
// does when the user goes to another program and comes back (the offscreen platform activates
// only on request).
class OtherWindow {
 public:
  void TakeActivationFrom(QWidget* form) {
    m_window.show();
    m_window.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isActiveWindow(); }, 5000));
  }
  // Also after a box that the activation brings up: the window manager gives the activation back
  // to the window when the box closes.
  static void GiveBack(QWidget* form) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          if (!form->isActiveWindow() && QApplication::activeModalWidget() == nullptr)
            form->activateWindow();
          return form->isActiveWindow();
        },
        5000));
    QApplication::processEvents();
  }

 private:
  QWidget m_window;
};

class PkgReaderFormTest : public ::testing::Test {
 protected:
  PkgReaderFormTest() {
    m_places = {m_root.Root() / "tmp" / "_Temp0", m_root.Root() / "c",
                fs::path(MERIDOC_DATA_DIR) / "temp.jpg", fs::path(MERIDOC_DATA_DIR) / "temp1.jpg"};
    m_package = m_root.Root() / "课件" / "春晓.pkg";
    fs::create_directories(m_package.parent_path());
    testing::BuildPackage(
        m_package,
        {{"index.htm", "<html><body><h1>春眠不觉晓</h1></body></html>"},
         {"pkg.spn", testing::Description("index.htm", "学科=语文\r\n标题=春晓（唐·孟浩然）\r\n")}},
        m_root.Root() / "src");
    ViewerRegistry().Reset();
    // Files are named relative to the root, as a start from that folder names them.
    fs::current_path(m_root.Root());
  }
  ~PkgReaderFormTest() override { fs::current_path("/"); }

  std::unique_ptr<TPkgReaderForm> OpenForm(const fs::path& file) {
    return OpenForm(file, m_prompts);
  }
  std::unique_ptr<TPkgReaderForm> OpenForm(const fs::path& file, platform::UserPrompts& prompts) {
    return OpenForm(file, prompts, m_dialogs);
  }
  std::unique_ptr<TPkgReaderForm> OpenForm(const fs::path& file, platform::UserPrompts& prompts,
                                           ViewerDialogs& dialogs) {
    auto form = MakeForm(file, prompts, dialogs);
    QSignalSpy loaded(form.get(), &TPkgReaderForm::LoadFinished);
    form->show();
    // The entry page, read from the working folder, finishes loading.
    while (loaded.wait(20000)) {
      if (!loaded.isEmpty() && loaded.last().value(0).toBool() &&
          !form->Session().Opener().ShownFile().empty())
        break;
    }
    return form;
  }
  std::unique_ptr<TPkgReaderForm> MakeForm(const fs::path& file, platform::UserPrompts& prompts) {
    return MakeForm(file, prompts, m_dialogs);
  }
  std::unique_ptr<TPkgReaderForm> MakeForm(const fs::path& file, platform::UserPrompts& prompts,
                                           ViewerDialogs& dialogs) {
    ViewerServices services{prompts,
                            m_shell,
                            m_http,
                            dialogs,
                            m_places,
                            fs::path(MERIDOC_DATA_DIR),
                            m_root.Root() / "c" / "webtemp",
                            m_root.Root() / "c",
                            m_root.Root() / "sets",
                            [this] {
                              ++m_volumeStarts;
                              return m_volumeAvailable;
                            }};
    return std::make_unique<TPkgReaderForm>(services, fs::relative(file, m_root.Root()), nullptr);
  }

  // Every package open makes one working folder: their number counts the opens.
  size_t WorkingFolderCount() const {
    std::error_code error;
    size_t count = 0;
    for (auto it = fs::directory_iterator(m_places.tempRoot, error); !error && it != fs::end(it);
         it.increment(error))
      count += it->is_directory() ? 1 : 0;
    return count;
  }

  template <typename T>
  static T* Find(QWidget* form, const char* name) {
    T* widget = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  static QStringList Names(QTreeWidget* list) {
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
  }

  // Shows the right-hand pages with page `index` in front, through the box and the tab.
  static void ShowRightPage(QWidget* form, int index) {
    auto* check = Find<QCheckBox>(form, "checkabs");
    if (!check->isChecked()) QTest::mouseClick(check, Qt::LeftButton);
    QTabBar* tabs = Find<QTabWidget>(form, "AdvPage")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QApplication::processEvents();
  }

  static void DoubleClickRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QApplication::processEvents();  // the pages' new width is laid out
    // On the name, which is in sight while the pages are 212 pixels wide.
    const QPoint point(20, list->visualItemRect(item).center().y());
    ASSERT_TRUE(list->viewport()->rect().contains(point));
    // A double click is a press and release, then the second press as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
  }

  testing::UserRootFixture m_root;
  OpenerPlaces m_places;
  fs::path m_package;
  platform::ScriptedPrompts m_prompts;
  platform::FakeShellOpener m_shell;
  platform::FakeHttpClient m_http;
  ScriptedDialogs m_dialogs;
  int m_volumeStarts = 0;
  bool m_volumeAvailable = false;
};

TEST_F(PkgReaderFormTest, OpensAPackageWithAChineseTitleAndLaysOutThePages) {
  auto form = OpenForm(m_package);
  EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("-V2.0")));
  EXPECT_EQ(form->minimumSize(), QSize(486, 408));
  EXPECT_EQ(form->ApplicationTitleText(), QStringLiteral("QUMAX-PKG浏览器 - 1"));
  EXPECT_EQ(Find<QLabel>(form.get(), "StaTitle")->text(), QStringLiteral("春晓（唐·孟浩然）"));
  EXPECT_EQ(Find<QLabel>(form.get(), "StaTitle")->toolTip(), QStringLiteral("春晓（唐·孟浩然）"));
  EXPECT_EQ(Find<QTabWidget>(form.get(), "PageControl")->tabText(0), QStringLiteral("春晓.pkg"));
  EXPECT_TRUE(Find<QPlainTextEdit>(form.get(), "MemoEd")
                  ->toPlainText()
                  .contains(QStringLiteral("学科=语文")));
  EXPECT_EQ(form->Session().Opener().ShownFile().filename(), "index.htm");
  EXPECT_EQ(reg::ReadString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "FileName1"),
            "课件/春晓.pkg");

  auto* pages = Find<QTabWidget>(form.get(), "AdvPage");
  EXPECT_EQ(pages->width(), 1);
  QStringList tabs;
  for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
  EXPECT_EQ(tabs, (QStringList{QStringLiteral("素材属性"), QStringLiteral("素材集"),
                               QStringLiteral("网络素材夹")}));
  auto* check = Find<QCheckBox>(form.get(), "checkabs");
  EXPECT_EQ(check->text(), QStringLiteral("素材描述"));
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(pages->width(), 212);
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(pages->width(), 1);

  // Back with no history does nothing and shows nothing.
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBBack"), Qt::LeftButton);
  EXPECT_TRUE(m_prompts.messages.empty());
  // No volume control on this desktop: a clear message.
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton6"), Qt::LeftButton);
  EXPECT_EQ(m_volumeStarts, 1);
  ASSERT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_TRUE(m_prompts.messages[0].text.contains(QStringLiteral("pavucontrol")));
  // Help: the HTML page of the data folder goes to the desktop.
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton5"), Qt::LeftButton);
  EXPECT_EQ(m_shell.opened, std::vector<fs::path>{fs::path(MERIDOC_DATA_DIR) / "meridoc.html"});
}

TEST_F(PkgReaderFormTest, AboutBoxClosesWithReturnAndTheMaterialOpensAgain) {
  auto form = OpenForm(m_package);
  const fs::path firstFolder = form->Session().Opener().WorkingFolder();
  QString caption;
  OnNextModal([&caption](QWidget* about) {
    caption = about->windowTitle();
    auto* back = about->findChild<QPushButton*>(QStringLiteral("BackButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("返回"));
    back->click();
  });
  QTest::mouseClick(Find<QPushButton>(form.get(), "SpeedButton1"), Qt::LeftButton);
  EXPECT_EQ(caption, QStringLiteral("关于MERIDOC"));
  EXPECT_NE(form->Session().Opener().WorkingFolder(), firstFolder);
}

TEST_F(PkgReaderFormTest, OnlyTheFirstShowAndTheWindowsOwnFormsReopenItsFile) {
  // Real boxes and real file dialogs, which take the activation as on a desktop.
  BoxShowingPrompts boxes;
  QtViewerDialogs fileDialogs;
  auto form = OpenForm(m_package, boxes, fileDialogs);
  fileDialogs.SetParent(form.get());
  OtherWindow::GiveBack(form.get());
  EXPECT_EQ(WorkingFolderCount(), 1u);
  const fs::path firstFolder = form->Session().Opener().WorkingFolder();
  form->setGeometry(300, 300, 500, 420);
  auto* tabs = Find<QTabWidget>(form.get(), "PageControl");
  tabs->setTabText(0, QString());

  // Another program and back: the material stays as the user left it.
  OtherWindow other;
  other.TakeActivationFrom(form.get());
  OtherWindow::GiveBack(form.get());
  // A message box (no volume control here) and a file dialog, closed.
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton6"), Qt::LeftButton);
  OtherWindow::GiveBack(form.get());
  EXPECT_EQ(boxes.texts.size(), 1u);
  ShowRightPage(form.get(), 1);
  bool fileDialogShown = false;
  OnNextModal([&fileDialogShown](QWidget* dialog) {
    fileDialogShown = qobject_cast<QFileDialog*>(dialog) != nullptr;
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }, 5000));
    static_cast<QDialog*>(dialog)->reject();
  });
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBAddLoacl"), Qt::LeftButton);
  OtherWindow::GiveBack(form.get());
  EXPECT_TRUE(fileDialogShown);
  EXPECT_EQ(WorkingFolderCount(), 1u);
  EXPECT_EQ(form->Session().Opener().WorkingFolder(), firstFolder);
  EXPECT_EQ(form->geometry(), QRect(300, 300, 500, 420));

  // The window's own forms: one reopen each when they close, with size and tab caption.
  OnNextModal([](QWidget* about) {
    about->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([about] { return about->isActiveWindow(); }, 5000));
    about->findChild<QPushButton*>(QStringLiteral("BackButton"))->click();
  });
  QTest::mouseClick(Find<QPushButton>(form.get(), "SpeedButton1"), Qt::LeftButton);
  OtherWindow::GiveBack(form.get());
  EXPECT_EQ(WorkingFolderCount(), 2u);
  const QRect screen = form->screen()->geometry();
  EXPECT_EQ(form->geometry().topLeft(), QPoint(70, 20));
  EXPECT_EQ(form->size(),
            QSize(std::max(486, screen.width() - 70), std::max(408, screen.height() - 20)));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("春晓.pkg"));

  ShowRightPage(form.get(), 2);
  OnNextModal([](QWidget* dialog) {
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton13"), Qt::LeftButton);
  OtherWindow::GiveBack(form.get());
  EXPECT_EQ(WorkingFolderCount(), 3u);
}

TEST_F(PkgReaderFormTest, ABoxShownByTheReopenDoesNotReopenAgainWhenItCloses) {
  // A film the desktop cannot open: every open hands it to the shell and shows a box.
  const fs::path film = m_root.Root() / "课件" / "film.avi";
  testing_support::WriteFileBytes(film, "RIFF");
  m_shell.succeed = false;
  BoxShowingPrompts boxes;
  auto form = MakeForm(film, boxes);
  form->show();
  OtherWindow::GiveBack(form.get());
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 1u; }, 10000));
  // The box is gone and the window has the activation back.
  OtherWindow::GiveBack(form.get());
  EXPECT_EQ(m_shell.opened.size(), 1u);
  EXPECT_EQ(
      boxes.texts,
      std::vector<QString>{QStringLiteral("文件打开失败,请确保您安装了QDX浏览器或其它浏览工具!")});

  // Coming back from another program hands nothing to the outside program again.
  OtherWindow other;
  other.TakeActivationFrom(form.get());
  OtherWindow::GiveBack(form.get());
  QApplication::processEvents();
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(m_shell.opened.size(), 1u);

  // The about box reopens once; the box of that open does not reopen again.
  OnNextModal([](QWidget* about) {
    about->findChild<QPushButton*>(QStringLiteral("BackButton"))->click();
  });
  QTest::mouseClick(Find<QPushButton>(form.get(), "SpeedButton1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 2u; }, 10000));
  OtherWindow::GiveBack(form.get());
  QApplication::processEvents();
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(m_shell.opened.size(), 2u);

  // A box of a list entry (a missing file) leaves the window's material as it is.
  ShowRightPage(form.get(), 1);
  m_dialogs.localFiles = {QStringLiteral("/m/gone.avi")};
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBAddLoacl"), Qt::LeftButton);
  DoubleClickRow(Find<QTreeWidget>(form.get(), "List"), 0);
  ASSERT_EQ(boxes.texts.size(), 3u);
  OtherWindow::GiveBack(form.get());
  EXPECT_EQ(boxes.texts.back(), QStringLiteral("/m/gone.avi不存在!"));
  EXPECT_EQ(m_shell.opened.size(), 2u);
}

TEST_F(PkgReaderFormTest, AMaterialSetGivenAtStartShowsInItsPageAndNothingGoesToTheShell) {
  const fs::path set = m_root.Root() / "集" / "语文课.med";
  fs::create_directories(set.parent_path());
  QString error;
  ASSERT_TRUE(
      WriteMaterialSet(set,
                       {{QStringLiteral("春晓"), QString::fromStdString(m_package.string())},
                        {QStringLiteral("静夜思"), QStringLiteral("http://127.0.0.9/b.pkg")}},
                       error))
      << error.toStdString();
  auto form = MakeForm(set, m_prompts);
  form->show();
  auto* tabs = Find<QTabWidget>(form.get(), "PageControl");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return tabs->tabText(0) == QStringLiteral("语文课.med"); }, 10000));
  QApplication::processEvents();

  auto* list = Find<QTreeWidget>(form.get(), "List");
  EXPECT_EQ(Names(list), (QStringList{QStringLiteral("春晓"), QStringLiteral("静夜思")}));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("http://127.0.0.9/b.pkg"));
  EXPECT_TRUE(Find<QCheckBox>(form.get(), "checkabs")->isChecked());
  auto* pages = Find<QTabWidget>(form.get(), "AdvPage");
  EXPECT_EQ(pages->width(), 212);
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("MaterialSetPage"));
  EXPECT_EQ(reg::ReadString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "FileName1"),
            "集/语文课.med");

  // Activations come and go; the set is never handed on.
  OtherWindow other;
  other.TakeActivationFrom(form.get());
  OtherWindow::GiveBack(form.get());
  EXPECT_TRUE(m_shell.opened.empty());
  EXPECT_TRUE(m_prompts.messages.empty());
  EXPECT_EQ(WorkingFolderCount(), 0u);

  // Its entries open as from a loaded set.
  DoubleClickRow(list, 0);
  EXPECT_EQ(Find<QLabel>(form.get(), "StaTitle")->text(), QStringLiteral("春晓（唐·孟浩然）"));
  EXPECT_EQ(WorkingFolderCount(), 1u);
}

TEST_F(PkgReaderFormTest, MaterialSetsThroughTheirButtons) {
  auto form = OpenForm(m_package);
  ShowRightPage(form.get(), 1);
  auto* list = Find<QTreeWidget>(form.get(), "List");
  m_dialogs.localFiles = {QStringLiteral("/m/一.pkg"), QStringLiteral("/m/二.htm"),
                          QStringLiteral("/m/三.txt")};
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBAddLoacl"), Qt::LeftButton);
  EXPECT_EQ(Names(list), (QStringList{QStringLiteral("一.pkg"), QStringLiteral("二.htm"),
                                      QStringLiteral("三.txt")}));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("/m/二.htm"));

  list->setCurrentItem(list->topLevelItem(2));
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMup"), Qt::LeftButton);
  EXPECT_EQ(Names(list), (QStringList{QStringLiteral("一.pkg"), QStringLiteral("三.txt"),
                                      QStringLiteral("二.htm")}));
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  list->setCurrentItem(list->topLevelItem(2));
  QTest::mouseClick(Find<QToolButton>(form.get(), "tbmdown"), Qt::LeftButton);  // last: nothing
  EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("二.htm"));

  // Saved under a name typed without extension, then loaded back.
  const fs::path typed = m_root.Root() / "我的素材集";
  m_dialogs.answers = {QString::fromStdString(typed.string())};
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMSave"), Qt::LeftButton);
  fs::path saved = typed;
  saved += ".med";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(ReadFileBytes(saved).substr(0, 4), "\xD2\xBB.p");  // "一" in the ANSI code page

  // Deleting the last entry selects the new last one.
  list->setCurrentItem(list->topLevelItem(2));
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMDel"), Qt::LeftButton);
  EXPECT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  // Emptying the list asks first; "No" keeps it.
  m_prompts.yesNoAnswers = {false, true};
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton3"), Qt::LeftButton);
  EXPECT_EQ(list->topLevelItemCount(), 2);
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton3"), Qt::LeftButton);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  ASSERT_EQ(m_prompts.questions.size(), 2u);
  EXPECT_EQ(m_prompts.questions[0],
            (platform::ScriptedPrompts::Shown{QStringLiteral("提示"),
                                              QStringLiteral("要清空素材集列表么？"),
                                              platform::MessageIcon::kQuestion}));
  // An empty list has nothing to lose: no question.
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton3"), Qt::LeftButton);
  EXPECT_EQ(m_prompts.questions.size(), 2u);
  EXPECT_EQ(m_prompts.unscriptedQuestions, 0);

  m_dialogs.answers = {QString::fromStdString(saved.string())};
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMload"), Qt::LeftButton);
  EXPECT_EQ(Names(list), (QStringList{QStringLiteral("一.pkg"), QStringLiteral("三.txt"),
                                      QStringLiteral("二.htm")}));

  // Cancelling the load leaves the list empty.
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMload"), Qt::LeftButton);
  EXPECT_EQ(list->topLevelItemCount(), 0);

  // A double click opens the entry; a missing file gives the box.
  m_dialogs.localFiles = {QString::fromStdString(m_package.string()),
                          QStringLiteral("/m/gone.htm")};
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBAddLoacl"), Qt::LeftButton);
  DoubleClickRow(list, 1);
  ASSERT_FALSE(m_prompts.messages.empty());
  EXPECT_EQ(m_prompts.MessageTexts().back(), QStringLiteral("/m/gone.htm不存在!"));
  const fs::path before = form->Session().Opener().WorkingFolder();
  DoubleClickRow(list, 0);
  EXPECT_NE(form->Session().Opener().WorkingFolder(), before);
  EXPECT_EQ(Find<QLabel>(form.get(), "StaTitle")->text(), QStringLiteral("春晓（唐·孟浩然）"));
}

TEST_F(PkgReaderFormTest, NetworkFolderLoginNavigationAndSavingACopy) {
  reg::WriteString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "IP", "127.0.0.9");
  reg::WriteString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "TimeOut", "0");
  reg::WriteString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "pkgUser", "teacher");
  const QByteArray base = "http://127.0.0.9/qumax/collect/GetPkg.asp?Username=teacher";
  m_http.replies[base + "&Password=s%20e%26cret"] =
      "#body $dir=古诗;m=false;url=$dir=false;m=春晓;url=http://127.0.0.9/www/a.pkg$#end##";
  m_http.replies[base + "&dirname=%B9%C5%CA%AB"] =
      "#body $dir=false;m=静夜思;url=http://127.0.0.9/www/b.pkg$#end##";
  m_http.replies["http://127.0.0.9/www/b.pkg"] = "package bytes";

  auto form = OpenForm(m_package);
  ShowRightPage(form.get(), 2);
  QString user;
  OnNextModal([&user](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("添加素材-从网络收藏夹"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("EdIP"))->text(),
              QStringLiteral("127.0.0.9"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("EdTm"))->text(), QStringLiteral("0"));
    user = dialog->findChild<QLineEdit*>(QStringLiteral("EdUser"))->text();
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("EdPass"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, QStringLiteral("s e&cret"));
    dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton13"), Qt::LeftButton);
  EXPECT_EQ(user, QStringLiteral("teacher"));
  auto* listmed = Find<QTreeWidget>(form.get(), "listmed");
  EXPECT_EQ(Names(listmed), (QStringList{QStringLiteral("古诗"), QStringLiteral("春晓")}));

  DoubleClickRow(listmed, 0);
  EXPECT_EQ(Names(listmed), (QStringList{QStringLiteral("返回..."), QStringLiteral("静夜思")}));

  // Saving a copy: downloaded to c:\webtemp first, proposed under the entry's name.
  const fs::path target = m_root.Root() / "saved.pkg";
  m_dialogs.answers = {QString::fromStdString(target.string())};
  listmed->setCurrentItem(listmed->topLevelItem(1));
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMwebsave"), Qt::LeftButton);
  ASSERT_EQ(m_dialogs.copyRequests.size(), 1u);
  EXPECT_EQ(m_dialogs.copyRequests[0],
            std::make_pair(QStringLiteral("静夜思"), QStringLiteral("pkg")));
  EXPECT_EQ(ReadFileBytes(m_root.Root() / "c" / "webtemp" / "b.pkg"), "package bytes");
  EXPECT_EQ(ReadFileBytes(target), "package bytes");

  DoubleClickRow(listmed, 0);  // back to the root
  EXPECT_EQ(Names(listmed), (QStringList{QStringLiteral("古诗"), QStringLiteral("春晓")}));
  // The password shows nowhere on the window.
  for (const QLabel* label : form->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().contains(QStringLiteral("cret")))
        << label->objectName().toStdString();
}

// Resident memory of this process, in bytes.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

class NetworkFolderFormTest : public PkgReaderFormTest {
 protected:
  // Logs in to a server whose root answers `listing`.
  QTreeWidget* LogIn(TPkgReaderForm& form, const QByteArray& listing) {
    reg::WriteString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "IP", "127.0.0.9");
    reg::WriteString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "TimeOut", "0");
    m_http.replies["http://127.0.0.9/qumax/collect/GetPkg.asp?Username=t&Password=p"] = listing;
    ShowRightPage(&form, 2);
    OnNextModal([](QWidget* dialog) {
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("EdUser")),
                       QStringLiteral("t"));
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("EdPass")),
                       QStringLiteral("p"));
      dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    });
    QTest::mouseClick(Find<QToolButton>(&form, "ToolButton13"), Qt::LeftButton);
    return Find<QTreeWidget>(&form, "listmed");
  }
};

TEST_F(NetworkFolderFormTest, AHundredThousandMaterialsListTheFirstOnesInLittleMemory) {
  QByteArray listing = "#body $";
  for (int i = 0; i < 100000; ++i)
    listing += "dir=false;m=素材" + QByteArray::number(i) + ";url=http://127.0.0.9/www/m" +
               QByteArray::number(i) + ".pkg$";
  listing += "#end##";
  auto form = OpenForm(m_package);
  m_prompts.messages.clear();
  const int64_t before = ResidentBytes();
  QTreeWidget* listmed = LogIn(*form, listing);
  QApplication::processEvents();
  const int64_t grown = ResidentBytes() - before;

  EXPECT_EQ(listmed->topLevelItemCount(), static_cast<int>(NetFolderBrowser::kMaxShownEntries));
  EXPECT_EQ(m_prompts.MessageTexts(),
            std::vector<QString>{QStringLiteral("此目录有100000项，只列出前%1项")
                                     .arg(NetFolderBrowser::kMaxShownEntries)});
  // Rows share their icon: the whole listing, parsed and shown, costs well under a kilobyte a
  // material (an icon per row cost about 70 KB).
  EXPECT_LT(grown, 100000 * 1024) << grown / 100000 << " bytes a material";
}

TEST_F(NetworkFolderFormTest, SavingACopyNeverReadsALocalFileTheServerNamed) {
  auto form = OpenForm(m_package);
  m_http.replies["http://127.0.0.9/www/run.sh"] = "#!/bin/sh\nid\n";
  QTreeWidget* listmed = LogIn(*form,
                               "#body $dir=false;m=Id;url=/etc/passwd$dir=false;m=Run;"
                               "url=http://127.0.0.9/www/run.sh$#end##");
  ASSERT_EQ(listmed->topLevelItemCount(), 2);
  const fs::path target = m_root.Root() / "saved.txt";
  m_dialogs.answers = {QString::fromStdString(target.string())};
  m_prompts.messages.clear();
  listmed->setCurrentItem(listmed->topLevelItem(0));
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMwebsave"), Qt::LeftButton);
  EXPECT_TRUE(m_dialogs.copyRequests.empty());
  EXPECT_FALSE(fs::exists(target));
  ASSERT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_TRUE(m_prompts.messages[0].text.contains(QStringLiteral("/etc/passwd")));

  // The copy of a network file stays one: the next open asks before the desktop gets it.
  listmed->setCurrentItem(listmed->topLevelItem(1));
  QTest::mouseClick(Find<QToolButton>(form.get(), "TBMwebsave"), Qt::LeftButton);
  EXPECT_EQ(ReadFileBytes(target), "#!/bin/sh\nid\n");
  EXPECT_TRUE(form->Session().CurrentOrigin().network);
  m_shell.opened.clear();
  m_prompts.questions.clear();
  m_prompts.yesNoAnswers = {false};
  form->FormActivate();
  EXPECT_EQ(m_prompts.questions.size(), 1u);
  EXPECT_TRUE(m_shell.opened.empty());
}

TEST_F(PkgReaderFormTest, ClosingFreesTheSlotAndTheLastWindowEmptiesTheTemporaryRoot) {
  const fs::path stray = m_places.tempRoot / "DOD1A2Ba";
  auto form = OpenForm(m_package);
  const fs::path working = form->Session().Opener().WorkingFolder();
  ASSERT_TRUE(fs::exists(working));
  fs::create_directories(stray);  // left by an earlier window
  form->close();
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(reg::ReadString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "opennum"), "0");
  EXPECT_EQ(reg::ReadString(reg::Hive::kCurrentUser, "Software\\QELDA\\MERIDOC", "FileName1"),
            std::nullopt);
  form.reset();
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_TRUE(fs::exists(m_places.tempRoot));
}

// The command line is parsed once, before the window: the window names the file it is given as
// it stands, "-f" and "-t" in it included (parsed again, "/nowhere/a -f b -t c.pkg" would be " b").
TEST_F(PkgReaderFormTest, AMissingFileIsNamedInTheTitleLineAsTheCommandLineGaveIt) {
  const struct {
    const char* name;
    fs::path file;
    QString title;
  } rows[] = {
      {"none", fs::path(), QStringLiteral("文件[]不存在!")},
      {"with -f and -t", "/nowhere/a -f b -t c.pkg",
       QStringLiteral("文件[/nowhere/a -f b -t c.pkg]不存在!")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ViewerRegistry().Reset();
    auto form = std::make_unique<TPkgReaderForm>(ViewerServices{m_prompts,
                                                                m_shell,
                                                                m_http,
                                                                m_dialogs,
                                                                m_places,
                                                                fs::path(MERIDOC_DATA_DIR),
                                                                m_root.Root() / "w",
                                                                m_root.Root() / "c",
                                                                m_root.Root() / "s",
                                                                {}},
                                                 row.file, nullptr);
    EXPECT_EQ(Find<QLabel>(form.get(), "StaTitle")->text(), row.title);
  }
}

TEST_F(PkgReaderFormTest, FileDialogsStartInTheFolderLastUsedElseTheUsersFolder) {
  const QString userFolder = QString::fromStdString((m_root.Root() / "c").string());
  const QString lessons = QString::fromStdString(m_package.parent_path().string());
  {
    auto form = OpenForm(m_package);
    ShowRightPage(form.get(), 1);
    m_dialogs.localFiles = {QString::fromStdString(m_package.string())};
    QTest::mouseClick(Find<QToolButton>(form.get(), "TBAddLoacl"), Qt::LeftButton);
    QTest::mouseClick(Find<QToolButton>(form.get(), "TBMload"), Qt::LeftButton);  // cancelled
    EXPECT_EQ(m_dialogs.folders, (QStringList{userFolder, lessons}));
    form->close();
  }
  // The next window, after a start with no viewer running, starts there too; the set saved
  // elsewhere moves it.
  ViewerRegistry().Reset();
  const fs::path setsFolder = m_root.Root() / "集";
  fs::create_directories(setsFolder);
  {
    auto form = OpenForm(m_package);
    ShowRightPage(form.get(), 1);
    m_dialogs.localFiles = {QStringLiteral("/m/一.pkg")};
    QTest::mouseClick(Find<QToolButton>(form.get(), "TBAddLoacl"), Qt::LeftButton);
    m_dialogs.answers = {QString::fromStdString((setsFolder / "课.med").string())};
    QTest::mouseClick(Find<QToolButton>(form.get(), "TBMSave"), Qt::LeftButton);
    QTest::mouseClick(Find<QToolButton>(form.get(), "TBMload"), Qt::LeftButton);
    // A folder that is gone no longer counts.
    fs::remove_all(setsFolder);
    QTest::mouseClick(Find<QToolButton>(form.get(), "TBMload"), Qt::LeftButton);
    form->close();
  }
  // "/m" does not exist: the save starts where sets are saved first.
  EXPECT_EQ(m_dialogs.folders,
            (QStringList{userFolder, lessons, lessons,
                         QString::fromStdString((m_root.Root() / "sets").string()),
                         QString::fromStdString(setsFolder.string()), userFolder}));
}

TEST_F(PkgReaderFormTest, EveryControlHasAReadableChineseName) {
  const auto isChinese = [](const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
  };
  const auto check = [&](QWidget* window) -> int {
    int checked = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QAbstractItemView*>(widget) &&
          !qobject_cast<QLineEdit*>(widget) && !qobject_cast<QPlainTextEdit*>(widget) &&
          !qobject_cast<QTabWidget*>(widget))
        continue;
      // A list's header is read by its columns, named by their captions.
      if (qobject_cast<QHeaderView*>(widget)) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
      EXPECT_TRUE(isChinese(name))
          << widget->metaObject()->className() << ' ' << widget->objectName().toStdString()
          << " is named \"" << name.toStdString() << '"';
      ++checked;
    }
    return checked;
  };
  // As the program runs: with Qt's own texts (the tab bar's scroll buttons) in its language.
  const platform::QtTranslations translations(platform::ProgramLocale());
  ASSERT_TRUE(translations.IsLoaded()) << "Qt's translations are missing (qt6-translations-l10n)";
  auto form = OpenForm(m_package);
  EXPECT_GE(check(form.get()), 20);
  // The page tabs, as a screen reader lists them.
  for (const char* name : {"PageControl", "AdvPage"}) {
    QTabBar* tabs = Find<QTabWidget>(form.get(), name)->tabBar();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tabs);
    for (int i = 0; i < accessible->childCount(); ++i) {
      if (accessible->child(i)->role() != QAccessible::PageTab) continue;
      EXPECT_TRUE(isChinese(accessible->child(i)->text(QAccessible::Name))) << name << ' ' << i;
    }
  }
  ShowRightPage(form.get(), 2);
  int dialogControls = 0;
  OnNextModal([&](QWidget* dialog) {
    dialogControls = check(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton13"), Qt::LeftButton);
  EXPECT_EQ(dialogControls, 6);
}

TEST_F(PkgReaderFormTest, TheServerAddressIsTypedInTheDialogAndKeptThroughAReset) {
  const char* key = "Software\\QELDA\\MERIDOC";
  // The school's default for every user.
  const fs::path school = m_root.Root() / "xdg";
  fs::create_directories(school / "qelda");
  WriteFileBytes(school / "qelda" / "meridoc.conf",
                 "# 学校的素材库服务器\nIP=127.0.0.9\nTimeOut=0\n");
  const testing_support::ScopedEnv configDirs("XDG_CONFIG_DIRS", school.string());
  reg::WriteString(reg::Hive::kCurrentUser, key, "pkgUser", "teacher");
  m_http.replies["http://127.0.0.9/qumax/collect/GetPkg.asp?Username=teacher&Password=pw"] =
      "#body $dir=false;m=春晓;url=http://127.0.0.9/www/a.pkg$#end##";
  m_http.replies["http://127.0.0.10:8080/qumax/collect/GetPkg.asp?Username=teacher&Password=pw"] =
      "#body $dir=false;m=静夜思;url=http://127.0.0.10:8080/www/b.pkg$#end##";

  auto form = OpenForm(m_package);
  ShowRightPage(form.get(), 2);
  auto* listmed = Find<QTreeWidget>(form.get(), "listmed");
  const auto login = [&](const std::function<void(QWidget*)>& fill) {
    OnNextModal([fill](QWidget* dialog) {
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("EdPass")),
                       QStringLiteral("pw"));
      fill(dialog);
    });
    QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton13"), Qt::LeftButton);
  };
  const auto ok = [](QWidget* dialog) {
    dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  };

  // The school's address, confirmed as it is, stays the school's.
  login([&](QWidget* dialog) {
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("EdIP"));
    EXPECT_EQ(address->text(), QStringLiteral("127.0.0.9"));
    EXPECT_FALSE(address->isReadOnly());
    ok(dialog);
  });
  EXPECT_EQ(Names(listmed), QStringList{QStringLiteral("春晓")});
  EXPECT_EQ(reg::ReadString(reg::Hive::kCurrentUser, key, "IP"), std::nullopt);

  // A wrong address is refused in the dialog, which stays open; the teacher mends it.
  bool refused = false;
  login([&](QWidget* dialog) {
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("EdIP"));
    address->clear();
    QTest::keyClicks(address, QStringLiteral("127.0.0.10:8080/evil?x="));
    ok(dialog);
    refused = dialog->isVisible() &&
              dialog->findChild<QLabel*>(QStringLiteral("AddressError"))->isVisibleTo(dialog);
    address->clear();
    QTest::keyClicks(address, QStringLiteral(" 127.0.0.10:8080 "));
    ok(dialog);
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(Names(listmed), QStringList{QStringLiteral("静夜思")});
  EXPECT_EQ(reg::ReadString(reg::Hive::kCurrentUser, key, "IP"), "127.0.0.10:8080");
  form->close();
  form.reset();

  // A start with no viewer running keeps the settings; the next dialog shows them.
  ViewerRegistry().Reset();
  form = OpenForm(m_package);
  ShowRightPage(form.get(), 2);
  QString shown, user;
  OnNextModal([&](QWidget* dialog) {
    shown = dialog->findChild<QLineEdit*>(QStringLiteral("EdIP"))->text();
    user = dialog->findChild<QLineEdit*>(QStringLiteral("EdUser"))->text();
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
  QTest::mouseClick(Find<QToolButton>(form.get(), "ToolButton13"), Qt::LeftButton);
  EXPECT_EQ(shown, QStringLiteral("127.0.0.10:8080"));
  EXPECT_EQ(user, QStringLiteral("teacher"));
}

TEST_F(PkgReaderFormTest, AKeptWordDocumentOutlivesItsWindowUntilItIsOld) {
  const fs::path lesson = m_root.Root() / "课件" / "教案.pkg";
  testing::BuildPackage(lesson,
                        {{"lesson.doc", "word document"},
                         {"pkg.spn", testing::Description("lesson.doc", "标题=教案\r\n")}},
                        m_root.Root() / "src-doc");
  auto form = MakeForm(lesson, m_prompts);
  form->show();
  // The document goes to the word processor and the window closes by itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 20000));
  ASSERT_EQ(m_shell.opened.size(), 1u);
  const fs::path document = m_shell.opened[0];
  form.reset();  // the last window: the temporary root is cleared
  // The word processor reads the file only now, after the viewer has ended.
  EXPECT_EQ(ReadFileBytes(document), "word document");

  // The next first window leaves it too, while it is young.
  auto next = OpenForm(m_package);
  EXPECT_EQ(ReadFileBytes(document), "word document");
  next->close();
  next.reset();
  EXPECT_TRUE(fs::exists(document));

  // A day later it goes with the rest.
  fs::path mark = document.parent_path();
  mark += ".kept";
  ASSERT_TRUE(fs::exists(mark));
  fs::last_write_time(mark, fs::file_time_type::clock::now() - std::chrono::hours(25));
  next = OpenForm(m_package);
  EXPECT_FALSE(fs::exists(document.parent_path()));
  EXPECT_FALSE(fs::exists(mark));
}

}  // namespace
}  // namespace meridoc
