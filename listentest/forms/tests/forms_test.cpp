// The tool's windows, offscreen: the real buttons are pressed and the real labels read, with
// scripted prompts, fake players, a fake clipboard and shell, and printing to PDF.
#include <QAction>
#include <QLCDNumber>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "listentest/forms/answer_box.h"
#include "listentest/forms/composer_form.h"
#include "listentest/forms/listentest_about_box.h"
#include "listentest/forms/listentest_app.h"
#include "listentest/forms/open_paper_dialog.h"
#include "listentest/forms/preview_form.h"
#include "listentest/forms/settings_dialog.h"
#include "listentest/forms/test_form.h"
#include "listentest/package_item_unpacker.h"
#include "listentest/tests/item_fixtures.h"
#include "platform/qt/instance_registry.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_media_player.h"
#include "platform/qt/testing/form_driver.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "testing/temp_dir.h"
#include "testing/user_root_fixture.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// This is the upper bound for each qWaitFor poll on changes that come from the window's timers or
// the event loop rather than from a button press.
constexpr int kWaitMs = 5000;

// Each of these files is written into the data folder before the app exists. Test
// MissingPromptSoundEndsTheProgram removes one of them to make start-up fail.
const char* const kPromptFiles[] = {"ding.wav", "第一节指示语.WAV", "第一节结束语.WAV",
                                    "第二节指示语.WAV", "第二节结束语.WAV"};

// Saves a picture of `widget` when LISTENTEST_SCREENSHOTS names a folder (outside the tree).
void SaveScreenshot(QWidget* widget, const char* name) {
  // An empty variable counts as unset, so no file name is built from an empty folder.
  const char* folder = std::getenv("LISTENTEST_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  widget->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

// Prints to a PDF file and keeps the lines of every job.
class RecordingPrinter final : public platform::LinePrinter {
 public:
  explicit RecordingPrinter(const fs::path& pdf) : m_pdf(pdf) {}
  // The job is recorded before it is printed, so its name and lines are kept even when the PDF
  // print fails.
  Result Print(const QString& jobName, const QFont& font, const QStringList& lines) override {
    jobs.push_back({jobName, lines});
    return m_pdf.Print(jobName, font, lines);
  }
  QString LastError() const override { return m_pdf.LastError(); }

  std::vector<std::pair<QString, QStringList>> jobs;  // job name and lines

 private:
  platform::PdfLinePrinter m_pdf;
};

class FormsTest : public ::testing::Test {
 protected:
  // The data folder is filled before any app is built, because the app checks its prompt sounds
  // and help page only once started.
  FormsTest()
      : unpacker(root / "unpack", common::LinkedPackageLibrary()), printer(root / "print.pdf") {
    fs::create_directories(root / "data");
    for (const char* file : kPromptFiles) WriteFileBytes(root / "data" / file, "RIFF");
    WriteFileBytes(root / "data" / "英语help.html", "<html></html>");
  }

  // The app is built on first use, so a test can change files first, as the missing-prompt test
  // does. The services hand it the fakes and the unpack, user and data folders under the test's
  // root.
  ListenTestApp& App() {
    if (!m_app) {
      ToolServices services{
          prompts,    clipboard,     shell,    printer,
          testPlayer, previewPlayer, unpacker, {root / "unpack", root / "user", root / "data"}};
      m_app = std::make_unique<ListenTestApp>(services);
    }
    return *m_app;
  }
  // These reach the app's own windows, so the tests press the same buttons a user would.
  TForm1* Composer() { return App().Windows().composerForm; }
  TForm2* Test() { return App().Windows().test; }
  TForm4* Preview() { return App().Windows().preview; }

  template <typename T = QPushButton>
  T* Find(QWidget* window, const char* name) {
    return platform::FindNamed<T>(window, name);
  }
  void Press(QWidget* window, const char* name) { platform::PressNamed(window, name); }
  QString Text(QWidget* window, const char* name) { return platform::LabelText(window, name); }

  // The package path is queued as the next file answer, then "addItemButton" is pressed to take
  // it. Each call adds one row, with `count` as the package's number.
  void AddItem(const std::string& name, const std::string& count) {
    prompts.fileAnswers.push_back(fixtures::MakeItemPackage(root / "src", name, count));
    Press(Composer(), "addItemButton");
  }
  void SelectRow(int row) {
    auto* list = Find<QTableView>(Composer(), "List1");
    list->selectRow(row);
  }
  // App().Start() shows the composer. processEvents then runs the queued prompt-sound check, so a
  // test begins after it.
  void StartShown() {
    App().Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Composer()));
    QCoreApplication::processEvents();  // the prompt sound check runs after showing
  }

  TempDir root;
  platform::ScriptedPrompts prompts;
  platform::FakeClipboard clipboard;
  platform::FakeShellOpener shell;
  PackageItemUnpacker unpacker;
  RecordingPrinter printer;
  platform::FakeMediaPlayer testPlayer;
  platform::FakeMediaPlayer previewPlayer;

 private:
  std::unique_ptr<ListenTestApp> m_app;
};

TEST_F(FormsTest, ComposerTakesItemsSavesAndSwitchesToTheTest) {
  StartShown();
  EXPECT_EQ(Composer()->windowTitle(), "QUMAX---英语听力测试工具--组卷");
  EXPECT_TRUE(fs::is_directory(root / "user"));
  AddItem("long", "2");
  AddItem("short", "1");
  auto* list = Find<QTableView>(Composer(), "List1");
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "源路径");
  EXPECT_EQ(list->model()->index(0, 2).data().toString(), "长对话");
  EXPECT_EQ(list->columnWidth(0), 80);
  EXPECT_EQ(list->columnWidth(1), 150);

  // This answer is taken by the save as the paper's name, which then appears in "name1" and later
  // in the test window's "name2".
  prompts.textAnswers.push_back(QString("unit1"));
  Press(Composer(), "saveAction");
  EXPECT_EQ(Text(Composer(), "name1"), "unit1");
  EXPECT_EQ(prompts.MessageTexts().back(), "保存完毕！");
  SaveScreenshot(Composer(), "composer");

  // Switching hides the composer and shows the test window, whose showing copies the paper name
  // and resets the display.
  Press(Composer(), "switchToTestAction");
  EXPECT_TRUE(Test()->isVisible());
  EXPECT_FALSE(Composer()->isVisible());
  EXPECT_EQ(Test()->windowTitle(), "QUMAX---英语听力测试工具--测试");
  EXPECT_EQ(Text(Test(), "name2"), "unit1");
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "1");  // sorted for the test
  EXPECT_EQ(Find<QLCDNumber>(Test(), "led")->intValue(), 0);
  EXPECT_EQ(prompts.unscriptedQuestions, 0);
}

TEST_F(FormsTest, TestWindowRunsOnItsTimersAndReturnStopsIt) {
  StartShown();
  AddItem("short", "1");
  prompts.textAnswers.push_back(QString("期中听力"));
  Press(Composer(), "saveAction");
  Press(Composer(), "switchToTestAction");
  EXPECT_EQ(Text(Test(), "name2"), "期中听力");
  Press(Test(), "startButton");
  EXPECT_EQ(Text(Test(), "view"), "短对话提示语");
  EXPECT_EQ(Text(Test(), "Label2"), "短对话");
  // With prompts on, starting opens the first section's instruction sound before any question.
  EXPECT_EQ(testPlayer.OpenFile(), root / "data" / "第一节指示语.WAV");

  // The instructions end: the instruction watcher starts the reading time.
  testPlayer.FinishPlayback();
  // The instruction watcher polls on its own timer, so the change is waited for rather than
  // checked at once.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Text(Test(), "view") == "在5秒钟内预览此题!"; }, kWaitMs));
  EXPECT_EQ(Find<QTextEdit>(Test(), "re")->toPlainText(),
            QString::fromStdString(fixtures::QuestionTextOf("short")).replace("\r\n", "\n"));
  EXPECT_EQ(testPlayer.OpenFile(), root / "data" / "ding.wav");
  // The countdown runs on the tick timer, so the display is polled until it reaches 1.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Find<QLCDNumber>(Test(), "led")->intValue() == 1; }, kWaitMs));
  SaveScreenshot(Test(), "test_reading");

  // Pressing return hides the window, whose hide handler leaves the run. The player is then closed
  // and the tick timer stopped.
  Press(Test(), "returnButton");
  EXPECT_FALSE(Test()->isVisible());
  EXPECT_TRUE(Composer()->isVisible());
  EXPECT_EQ(testPlayer.GetState(), platform::MediaPlayer::State::kClosed);
  EXPECT_FALSE(Test()->Run().IsTimerRunning(TestTimer::kTick));

  // Shown again, it starts from the beginning.
  Press(Composer(), "switchToTestAction");
  EXPECT_EQ(Text(Test(), "view"), "");
  EXPECT_EQ(Find<QLCDNumber>(Test(), "led")->intValue(), 0);
}

TEST_F(FormsTest, SettingsDialogFromTheTestWindowTurnsPromptsOff) {
  StartShown();
  AddItem("short", "1");
  Press(Composer(), "switchToTestAction");
  Press(Test(), "settingsButton");
  QWidget* settings = App().Windows().settings;
  EXPECT_TRUE(settings->isVisible());
  EXPECT_TRUE(Find<QRadioButton>(settings, "tishi")->isChecked());
  Find<QRadioButton>(settings, "notishi")->setChecked(true);
  Press(settings, "okButton");
  EXPECT_FALSE(settings->isVisible());
  Press(Test(), "startButton");
  EXPECT_EQ(testPlayer.OpenFile(), root / "data" / "ding.wav");
  EXPECT_TRUE(Test()->Run().IsTimerRunning(TestTimer::kTick));
}

// Previewing without a selected row only shows a message. After row 0 is selected, the preview
// replaces the composer on screen.
TEST_F(FormsTest, ItemPreviewPlaysPausesAndShowsTheAnswer) {
  StartShown();
  AddItem("a", "2");
  Press(Composer(), "previewButton");
  EXPECT_EQ(prompts.MessageTexts().back(), "请选择一道试题！");
  SelectRow(0);
  Press(Composer(), "previewButton");
  EXPECT_TRUE(Preview()->isVisible());
  EXPECT_FALSE(Composer()->isVisible());
  EXPECT_EQ(Preview()->windowTitle(), "试题预览");
  EXPECT_TRUE(Preview()->Text().startsWith("Question:"));  // not numbered

  // The recording comes from the unpack folder, in the subfolder named by the item's number, here
  // 1.
  Press(Preview(), "playButton");
  EXPECT_EQ(previewPlayer.OpenFile(), root / "unpack" / "1" / "a.wav");
  EXPECT_EQ(previewPlayer.GetState(), platform::MediaPlayer::State::kPlaying);
  auto* pause = Find(Preview(), "pauseButton");
  // The same button toggles between pause and play. Its caption names what the next press will do.
  Press(Preview(), "pauseButton");
  EXPECT_EQ(pause->text(), "播放");
  EXPECT_EQ(previewPlayer.GetState(), platform::MediaPlayer::State::kPaused);
  Press(Preview(), "pauseButton");
  EXPECT_EQ(pause->text(), "暂停");
  EXPECT_EQ(previewPlayer.GetState(), platform::MediaPlayer::State::kPlaying);

  Press(Preview(), "answerButton");
  TForm7* answer = App().Windows().answer;
  EXPECT_TRUE(answer->isVisible());
  EXPECT_EQ(answer->windowTitle(), "试题答案");
  EXPECT_EQ(answer->Text(),
            QString::fromStdString(fixtures::AnswerKeyOf("a")).replace("\r\n", "\n"));

  // Closing by the close box hides the preview, which brings back the composer and closes the
  // preview player.
  Preview()->close();  // the close box
  EXPECT_TRUE(Composer()->isVisible());
  EXPECT_EQ(previewPlayer.GetState(), platform::MediaPlayer::State::kClosed);
}

// Print preview keeps the composer visible and numbers each question text, with a blank line
// between items.
TEST_F(FormsTest, PrintPreviewNumbersTheQuestionsAndPrints) {
  StartShown();
  AddItem("a", "1");
  AddItem("b", "2");
  Press(Composer(), "printPreviewAction");
  EXPECT_TRUE(Preview()->isVisible());
  EXPECT_TRUE(Composer()->isVisible());
  EXPECT_EQ(Preview()->windowTitle(), "打印预览");
  EXPECT_TRUE(Preview()->Text().startsWith("1.  Question:\nWhat does a say?\n\n2.  Question:"))
      << Preview()->Text().toStdString();
  // isVisibleTo is used because it checks the buttons' own hidden flags against the preview, apart
  // from whether the window itself is on screen.
  for (const char* hidden : {"playButton", "pauseButton", "answerButton"})
    EXPECT_FALSE(Find(Preview(), hidden)->isVisibleTo(Preview())) << hidden;
  EXPECT_TRUE(Find(Preview(), "printButton")->isVisibleTo(Preview()));
  SaveScreenshot(Preview(), "print_preview");

  // Printing goes through RecordingPrinter to the PDF file, which must come out non-empty. It is
  // also copied out when a screenshot folder is set.
  Press(Preview(), "printButton");
  EXPECT_GT(fs::file_size(root / "print.pdf"), 0u);
  if (const char* folder = std::getenv("LISTENTEST_SCREENSHOTS"))
    fs::copy_file(root / "print.pdf", fs::path(folder) / "print_preview.pdf",
                  fs::copy_options::overwrite_existing);

  // Return clears the text. A later item preview shows the play, pause and answer buttons again.
  Press(Preview(), "returnButton");
  EXPECT_TRUE(Preview()->Text().isEmpty());
  SelectRow(0);
  Press(Composer(), "previewButton");  // all five buttons are back
  for (const char* shown : {"playButton", "pauseButton", "answerButton", "printButton"})
    EXPECT_TRUE(Find(Preview(), shown)->isVisible()) << shown;
}

// Three steps are checked. Saving, then starting a new paper, empties the name. Opening lists the
// one saved paper and loads its two items with the name back. Deleting it after a yes answer
// removes its folder under the user root.
TEST_F(FormsTest, OpenPaperDialogListsOpensAndDeletesPapers) {
  StartShown();
  AddItem("a", "3");
  AddItem("b", "1");
  prompts.textAnswers.push_back(QString("unit1"));
  Press(Composer(), "saveAction");
  Press(Composer(), "newPaperAction");
  EXPECT_EQ(Text(Composer(), "name1"), "");

  Press(Composer(), "openPaperAction");
  QWidget* dialog = App().Windows().openPaper;
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "打开试卷");
  auto* papers = Find<QTreeWidget>(dialog, "paperList");
  ASSERT_EQ(papers->topLevelItemCount(), 1);
  EXPECT_EQ(papers->headerItem()->text(0), "试卷名称");
  papers->setCurrentItem(papers->topLevelItem(0));
  Press(dialog, "okButton");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Text(Composer(), "name1"), "unit1");
  auto* list = Find<QTableView>(Composer(), "List1");
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "1");

  Press(Composer(), "openPaperAction");
  papers->setCurrentItem(papers->topLevelItem(0));
  prompts.yesNoAnswers.push_back(true);
  Press(dialog, "deletePaperButton");
  EXPECT_EQ(papers->topLevelItemCount(), 0);
  EXPECT_FALSE(fs::exists(root / "user" / "unit1"));
}

// The composer takes text from the clipboard by itself, so the row is waited for. The clipboard is
// emptied once the entry is used.
TEST_F(FormsTest, ClipboardDropAndHelpFeedTheComposer) {
  StartShown();
  clipboard.text =
      "#list短对话#1" + fixtures::MakeItemPackage(root / "src", "c", "1") + "#21#3自定义#list";
  auto* list = Find<QTableView>(Composer(), "List1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, kWaitMs));
  EXPECT_TRUE(clipboard.text.isEmpty());

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(fixtures::MakeItemPackage(root / "src", "d", "2"))});
  // As the shell delivers it: the drag enters the list, then drops there.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // The list's viewport must accept the drag on entry before the drop is delivered to it.
  QCoreApplication::sendEvent(list->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &drop);
  EXPECT_EQ(list->model()->rowCount(), 2);

  // Help opens the data folder's help page through the shell, once.
  Press(Composer(), "helpButton");
  EXPECT_EQ(shell.opened, std::vector<fs::path>{root / "data" / "英语help.html"});
  Press(Composer(), "aboutButton");
  EXPECT_TRUE(App().Windows().about->isVisible());
  EXPECT_EQ(App().Windows().about->windowTitle(), "关于");
}

// A missing prompt sound stops the start with an error message before the composer is ever shown.
// The app then reports exit status 1.
TEST_F(FormsTest, MissingPromptSoundEndsTheProgram) {
  fs::remove(root / "data" / "第一节指示语.WAV");
  QSignalSpy ended(&App(), &ListenTestApp::ProgramEnded);
  App().Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kWaitMs));
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back().caption, "错误");
  EXPECT_EQ(prompts.messages.back().text, "缺少音频文件，请重新安装软件！");
  EXPECT_FALSE(Composer()->isVisible());
  EXPECT_EQ(ended.at(0).at(0).toInt(), 1);  // the program's exit status
}

// Exiting reports status 0 and removes the whole unpack folder but keeps the user folder.
TEST_F(FormsTest, ClosingTheComposerRemovesTheUnpackFolder) {
  StartShown();
  AddItem("a", "1");
  ASSERT_TRUE(fs::exists(root / "unpack" / "1" / "a.wav"));
  QSignalSpy ended(&App(), &ListenTestApp::ProgramEnded);
  Press(Composer(), "exitAction");
  ASSERT_EQ(ended.count(), 1);
  EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(fs::exists(root / "unpack"));
  EXPECT_TRUE(fs::exists(root / "user"));
}

// Restoring a minimised test window brings back only that window. Later, restoring the composer
// also shows the test window.
TEST_F(FormsTest, RestoreShowsEveryWindowThatWasVisibleWhenMinimised) {
  StartShown();
  AddItem("a", "1");
  Press(Composer(), "switchToTestAction");
  Test()->showMinimized();
  Test()->showNormal();
  EXPECT_TRUE(Test()->isVisible());
  EXPECT_FALSE(Composer()->isVisible());

  Press(Test(), "returnButton");
  Composer()->showMinimized();
  Composer()->showNormal();
  // The test window's flag from the first minimise is still set.
  EXPECT_TRUE(Composer()->isVisible());
  EXPECT_TRUE(Test()->isVisible());
}

// Raise is called on another thread because the running app answers it through this thread's event
// loop. qWaitFor keeps that loop running while the test waits for the answer.
TEST_F(FormsTest, LaterStartRestoresAndRaisesTheMinimisedTool) {
  const testing_support::UserRootFixture userRoot;  // instance sockets of this test's own
  StartShown();
  AddItem("a", "1");
  ASSERT_TRUE(App().ListenForLaterStarts());
  // What a second start of the program does: asks the running one to come forward.
  const auto startAgain = [] {
    std::future<bool> asked = std::async(std::launch::async, [] {
      return platform::LocalSocketInstanceFinder().Raise(kInstanceTitle);
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    return asked.get();
  };

  // A minimised composer is restored by a later start. During a test it is the test window that
  // comes back.
  Composer()->showMinimized();
  ASSERT_TRUE(Composer()->isMinimized());
  EXPECT_TRUE(startAgain());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Composer()->isMinimized(); }, kWaitMs));
  EXPECT_TRUE(Composer()->isVisible());

  // During a test the test window comes back.
  Press(Composer(), "switchToTestAction");
  Test()->showMinimized();
  EXPECT_TRUE(startAgain());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Test()->isMinimized(); }, kWaitMs));
  EXPECT_TRUE(Test()->isVisible());
}

// Three print jobs are made. An unsaved paper is printed under the caption "打印预览" with no heading.
// After saving, the name heads the questions, followed by a blank line. The answers are headed by
// the name plus "  答案".
TEST_F(FormsTest, PrintoutIsHeadedWithThePapersName) {
  StartShown();
  AddItem("a", "1");
  AddItem("b", "2");
  Press(Composer(), "printPreviewAction");
  Press(Preview(), "printButton");  // not saved yet: no name to head it
  Press(Preview(), "returnButton");
  prompts.textAnswers.push_back(QString("期中听力"));
  Press(Composer(), "saveAction");
  Press(Composer(), "printPreviewAction");
  Press(Preview(), "printButton");
  Press(Preview(), "returnButton");
  Press(Composer(), "switchToTestAction");
  Press(Test(), "answersButton");
  Press(Preview(), "printButton");

  const struct {
    const char* what;
    QString jobName;
    QStringList firstLines;
  } jobs[] = {
      {"unnamed paper", "打印预览", {"1.  Question:"}},
      {"questions", "期中听力", {"期中听力", "", "1.  Question:"}},
      {"answers", "期中听力  答案", {"期中听力  答案", "", "Key of a: A"}},
  };
  // Exactly three jobs must have been printed, in the order they were made.
  ASSERT_EQ(printer.jobs.size(), std::size(jobs));
  for (size_t i = 0; i < std::size(jobs); ++i) {
    SCOPED_TRACE(jobs[i].what);
    EXPECT_EQ(printer.jobs[i].first, jobs[i].jobName);
    // Only the first lines of each job are compared, as many as the expected list holds.
    EXPECT_EQ(printer.jobs[i].second.mid(0, jobs[i].firstLines.size()), jobs[i].firstLines);
  }
}

TEST_F(FormsTest, OpenPaperDialogStaysAboveTheComposer) {
  StartShown();
  Press(Composer(), "openPaperAction");
  QWidget* dialog = App().Windows().openPaper;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // Pressing OK with no paper selected only shows a message. The dialog stays open.
  Press(dialog, "okButton");  // nothing selected: a message box over both
  EXPECT_EQ(prompts.MessageTexts().back(), "请选择一份试卷！");
  EXPECT_TRUE(dialog->isVisible());
  // The window system keeps a window above the one it belongs to, whichever gets the focus.
  ASSERT_NE(dialog->windowHandle(), nullptr);
  // The dialog's window is made transient for the composer's, so the window system keeps it above
  // the composer.
  EXPECT_EQ(dialog->windowHandle()->transientParent(), Composer()->windowHandle());
}

TEST_F(FormsTest, TestWindowOpensCentredInsideTheScreen) {
  StartShown();
  AddItem("a", "1");
  // The window is left once far toward the lower right and once at negative coordinates. Each time
  // it is shown again, it must open inside the free area and centred within 2 pixels, which allows
  // for the integer halving in CentreOnScreen.
  for (const QPoint left : {QPoint(700, 500), QPoint(-300, -200)}) {
    SCOPED_TRACE(left.x());
    Press(Composer(), "switchToTestAction");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Test()));
    const QRect area = Test()->screen()->availableGeometry();
    const QRect frame = Test()->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_NEAR(frame.center().x(), area.center().x(), 2);
    EXPECT_NEAR(frame.center().y(), area.center().y(), 2);
    // Wherever it was left, it opens centred again.
    Test()->move(left);
    Press(Test(), "returnButton");
  }
}

}  // namespace
}  // namespace listentest
