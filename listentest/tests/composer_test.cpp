// The composer's commands, answered by scripted prompts: taking items, saving, opening and
// deleting papers, reading paper texts and the clipboard, moving rows, the switch to the test.
#include "listentest/composer.h"

#include <gtest/gtest.h>

#include "item_fixtures.h"
#include "listentest/package_item_unpacker.h"
#include "listentest/tool_files.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using platform::MessageIcon;
using Shown = platform::ScriptedPrompts::Shown;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The message the composer shows whenever the row limit stops an add. The single-file dialog, the
// several-file dialog and a drop all use this same text.
const QString kLimit = "长对话不能超过5个,短对话不能超过10个！";

class ComposerTest : public ::testing::Test {
 protected:
  // The unpacker numbers its folders under root/unpack from 1, the store keeps papers under
  // root/user, and the composer asks its questions through the scripted prompts. These
  // initializers depend on root and prompts being declared before the members that take them.
  ComposerTest()
      : unpacker(root / "unpack", common::LinkedPackageLibrary()),
        store(root / "user"),
        composer(prompts, unpacker, store) {}

  // Builds root/src/<name>.pkg holding <name>.wav, <name>_q<count>.txt and <name>_k.txt. For
  // example, Item("a", "3") yields a package whose row gets caption "3".
  QString Item(const std::string& name, const std::string& count) {
    return fixtures::MakeItemPackage(root / "src", name, count);
  }
  // Queues the file the next single-file dialog returns, then opens it. If the composer refuses
  // before showing a dialog, the answer stays queued.
  void AddThroughDialog(const QString& file) {
    prompts.fileAnswers.push_back(file);
    composer.AddItemThroughDialog();
  }
  // A row's caption is its number of questions as text, so this lists the counts in row order.
  QStringList Captions() {
    QStringList captions;
    for (const ItemRow& row : composer.Model().Rows()) captions << row.caption;
    return captions;
  }
  // Builds the paper text that ReadPaperText and PickUpClipboard read. It starts with "#list",
  // then each record is "k#1", the path, "#2", the count, "#3" and the difficulty, closed by
  // "#list". One record ("/p/a.pkg", "1") gives "#listk#1/p/a.pkg#21#3自定义#list".
  QString PaperText(const std::vector<std::pair<QString, QString>>& records) {
    QString text = "#list";
    for (const auto& [path, count] : records) text += "k#1" + path + "#2" + count + "#3自定义#list";
    return text;
  }

  TempDir root;
  platform::ScriptedPrompts prompts;
  PackageItemUnpacker unpacker;
  PaperStore store;
  Composer composer;
};

// The first item unpacked goes to folder 1 under root/unpack, and its row's entry is the recording
// there. Sixteen rows fill the list. The seventeenth is refused before any dialog opens, so its
// queued answer is never taken.
TEST_F(ComposerTest, DialogTakesAnItemAndRefusesTheSeventeenthRow) {
  AddThroughDialog(Item("a", "3"));
  ASSERT_EQ(composer.Model().RowCount(), 1);
  EXPECT_EQ(composer.Model().Row(0),
            (ItemRow{"3", ToText(root / "src" / "a.pkg"), kLongDialogue, kCustomDifficulty,
                     ToText(root / "unpack" / "1" / "a.wav")}));
  EXPECT_EQ(prompts.fileDialogFilters, std::vector<QString>{"听力测试（pkg包） (*.pkg)"});

  for (int i = 1; i < 16; ++i) AddThroughDialog(Item("i" + std::to_string(i), "1"));
  EXPECT_EQ(composer.Model().RowCount(), 16);
  EXPECT_TRUE(prompts.messages.empty());
  prompts.fileAnswers.push_back(Item("late", "1"));
  composer.AddItemThroughDialog();
  EXPECT_EQ(composer.Model().RowCount(), 16);
  EXPECT_EQ(prompts.messages,
            (std::vector<Shown>{{"选择试题", kLimit, MessageIcon::kInformation}}));
  EXPECT_EQ(prompts.fileAnswers.size(), 1u);  // the dialog was not even shown
}

// A .PKG in capitals is neither unpacked nor accepted as a recording. busyDepth back at 0 shows
// that the busy cursor set around the attempt was released after the refusal.
TEST_F(ComposerTest, DialogRefusesAFileThatIsNotAnItemAndRestoresTheCursor) {
  WriteFileBytes(root / "x.PKG", "capital extension: not unpacked, not a recording");
  AddThroughDialog(ToText(root / "x.PKG"));
  composer.AddItemThroughDialog();  // cancelled: nothing happens
  EXPECT_EQ(composer.Model().RowCount(), 0);
  EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{"不是听力测试文件请选择其他文件！"});
  EXPECT_EQ(prompts.busyDepth, 0);
}

// A drop takes the good files in their order and reports each refused one in its own message, with
// the path in front. A path that does not exist gets the not-PKG text, and an existing file that
// is not an item gets the not-a-package text.
TEST_F(ComposerTest, DropTakesEachFileAndReportsTheOthers) {
  const QString good1 = Item("a", "1");
  const QString good2 = Item("b", "2");
  WriteFileBytes(root / "notes.txt", "not an item");
  const QString missing = ToText(root / "missing.pkg");
  composer.AddDroppedFiles({good1, missing, ToText(root / "notes.txt"), good2});
  EXPECT_EQ(Captions(), QStringList({"1", "2"}));
  EXPECT_EQ(composer.Model().Row(1).sourcePath, good2);
  EXPECT_EQ(prompts.messages,
            (std::vector<Shown>{{"选择试题", missing + "不是PKG文件，请选择后缀为PKG的文件",
                                 MessageIcon::kInformation},
                                {"选择试题", ToText(root / "notes.txt") + "不是听力测试文件包",
                                 MessageIcon::kInformation}}));
  EXPECT_EQ(prompts.busyDepth, 0);
}

// The limit is checked only before a drop starts. At 15 rows, under 16, all three dropped items go
// in and the list reaches 18. At 18 the next drop is refused with one message.
TEST_F(ComposerTest, DropChecksTheRowLimitOnceForTheWholeDrop) {
  for (int i = 0; i < 15; ++i) composer.Model().AddRow({"1", "s", kShortDialogue, "", "e.wav"});
  composer.AddDroppedFiles({Item("a", "1"), Item("b", "1"), Item("c", "1")});
  EXPECT_EQ(composer.Model().RowCount(), 18);
  composer.AddDroppedFiles({Item("d", "1")});
  EXPECT_EQ(composer.Model().RowCount(), 18);
  EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kLimit});
}

// Saving with no rows only shows a message. With rows, a cancelled or blank name ends silently. A
// name with "../" is refused with one message, and nothing is written outside the papers folder.
// The name is trimmed, so " unit1 " saves into root/user/unit1/unit1.txt.
TEST_F(ComposerTest, SavingAsksForANameAndConfirmsReplacing) {
  composer.SavePaper();
  EXPECT_EQ(prompts.messages,
            (std::vector<Shown>{{"保存", "没有试题可保存！", MessageIcon::kInformation}}));
  prompts.messages.clear();

  AddThroughDialog(Item("a", "1"));
  // These four answers feed the next four SavePaper calls, in order.
  prompts.textAnswers = {std::nullopt, QString("   "), QString("../escape"), QString(" unit1 ")};
  composer.SavePaper();  // cancelled
  composer.SavePaper();  // blank
  EXPECT_TRUE(prompts.messages.empty());
  composer.SavePaper();  // a name that would leave the papers folder
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].caption, "保存");
  EXPECT_FALSE(fs::exists(root / "escape"));
  EXPECT_TRUE(composer.PaperName().isEmpty());

  composer.SavePaper();
  EXPECT_EQ(composer.PaperName(), "unit1");
  EXPECT_TRUE(fs::exists(root / "user" / "unit1" / "unit1.txt"));
  EXPECT_EQ(prompts.MessageTexts().back(), "保存完毕！");
  EXPECT_EQ(prompts.questions.back(), (Shown{"保存", "输入试卷名称：", MessageIcon::kQuestion}));

  // The same name again: No keeps the old paper, but the name shows at once.
  AddThroughDialog(Item("b", "2"));
  composer.NewPaper();
  EXPECT_TRUE(composer.PaperName().isEmpty());
  AddThroughDialog(Item("c", "2"));
  // Two saves under an existing name: the first overwrite question is answered No, the second Yes.
  prompts.textAnswers = {QString("unit1"), QString("unit1")};
  prompts.yesNoAnswers = {false, true};
  composer.SavePaper();
  EXPECT_EQ(composer.PaperName(), "unit1");
  EXPECT_EQ(prompts.questions.back(),
            (Shown{"保存", "已经存在同名称的试卷，要覆盖么？", MessageIcon::kQuestion}));
  // After No, the old paper folder still holds a.pkg from the first save, which shows that saving
  // copies each item package into the paper folder.
  EXPECT_TRUE(fs::exists(root / "user" / "unit1" / "a.pkg"));
  // With Yes, the old paper's files are gone and the new list's package is there: a.pkg is removed
  // and c.pkg arrives.
  composer.SavePaper();
  EXPECT_FALSE(fs::exists(root / "user" / "unit1" / "a.pkg"));
  EXPECT_TRUE(fs::exists(root / "user" / "unit1" / "c.pkg"));
  // unscriptedQuestions counts questions asked with no scripted answer left. There are none here.
  EXPECT_EQ(prompts.unscriptedQuestions, 0);
  EXPECT_EQ(prompts.busyDepth, 0);
}

// Opening replaces the whole list ("other" is gone) with the saved rows, turns sorting on and
// trims the name. The rows then point at the copies inside the paper folder, not at root/src.
TEST_F(ComposerTest, OpeningAPaperReplacesTheListSortedAndNamesIt) {
  AddThroughDialog(Item("long", "3"));
  AddThroughDialog(Item("short", "1"));
  prompts.textAnswers = {QString("unit1")};
  composer.SavePaper();
  composer.NewPaper();
  AddThroughDialog(Item("other", "2"));

  // With no paper selected, OpenPaper returns false and shows a message.
  EXPECT_FALSE(composer.OpenPaper(std::nullopt));
  EXPECT_EQ(prompts.messages.back(),
            (Shown{"选择试题", "请选择一份试卷！", MessageIcon::kInformation}));
  EXPECT_TRUE(composer.OpenPaper(QString(" unit1 ")));
  EXPECT_EQ(composer.PaperName(), "unit1");
  EXPECT_EQ(Captions(), QStringList({"1", "3"}));
  EXPECT_EQ(composer.Model().Row(0).sourcePath, ToText(root / "user" / "unit1" / "short.pkg"));
  EXPECT_TRUE(composer.Model().IsSorted());
}

// A paper folder without its text file still counts as opened. The name changes and an error
// message shows, but the list is kept as it was.
TEST_F(ComposerTest, OpeningAPaperWhoseFileIsGoneKeepsTheList) {
  AddThroughDialog(Item("a", "1"));
  fs::create_directories(root / "user" / "empty");
  EXPECT_TRUE(composer.OpenPaper(QString("empty")));
  EXPECT_EQ(prompts.messages.back().icon, MessageIcon::kError);
  EXPECT_EQ(composer.Model().RowCount(), 1);
  EXPECT_EQ(composer.PaperName(), "empty");
}

// Deletion needs a selection and a Yes. No keeps the folder. Yes removes it together with its
// subfolder. The third Yes finds nothing left and returns false without another message. Only the
// missing selection produced a message.
TEST_F(ComposerTest, DeletingAPaperAsksFirst) {
  fs::create_directories(root / "user" / "old" / "inner");
  EXPECT_FALSE(composer.DeletePaper(std::nullopt));
  prompts.yesNoAnswers = {false, true, true};
  EXPECT_FALSE(composer.DeletePaper(QString("old")));
  EXPECT_TRUE(fs::exists(root / "user" / "old"));
  EXPECT_TRUE(composer.DeletePaper(QString("old")));
  EXPECT_FALSE(fs::exists(root / "user" / "old"));
  EXPECT_FALSE(composer.DeletePaper(QString("old")));  // already gone: nothing removed
  EXPECT_EQ(prompts.questions.front(),
            (Shown{"删除", "您确定要删除试卷么？", MessageIcon::kQuestion}));
  EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{"请选择一份试卷！"});
}

// Records that fail are skipped without a message. The unregistered package cannot be unpacked,
// and the counts "x", "0" and "12" are not a single digit from 1 to 9. " 2 " is trimmed to 2. Two
// rows remain, sorted by caption: b's "1" before a's "2".
TEST_F(ComposerTest, PaperTextRecordsThatCannotBeTakenArePassedOver) {
  const QString a = Item("a", "2");
  const QString b = Item("b", "1");
  WriteFileBytes(root / "broken.pkg", "registered nowhere: cannot be unpacked");
  composer.ReadPaperText(PaperText(
      {{a, " 2 "}, {ToText(root / "broken.pkg"), "1"}, {b, "x"}, {b, "0"}, {b, "12"}, {b, "1"}}));
  EXPECT_EQ(Captions(), QStringList({"1", "2"}));
  // A count of 2 already gives a long dialogue.
  EXPECT_EQ(composer.Model().Row(1).kind, kLongDialogue);
  EXPECT_EQ(composer.Model().Row(1).difficulty, "自定义");
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(prompts.busyDepth, 0);
}

// A single record whose file is missing empties the whole list, including the row added earlier
// and the record read before it. One message names that path.
TEST_F(ComposerTest, PaperTextWithAMissingFileClearsTheWholeList) {
  AddThroughDialog(Item("kept", "1"));
  const QString gone = ToText(root / "moved" / "a.pkg");
  composer.ReadPaperText(PaperText({{Item("b", "1"), "1"}, {gone, "1"}}));
  EXPECT_EQ(composer.Model().RowCount(), 0);
  EXPECT_EQ(prompts.messages,
            (std::vector<Shown>{{"选择试题", "找不到文件" + gone + "\n\r请更换试题！",
                                 MessageIcon::kInformation}}));
  EXPECT_EQ(prompts.busyDepth, 0);
}

// Text that is not a paper text stays on the clipboard untouched. Paper text is appended to the
// current rows, the list is sorted and the clipboard is cleared. A bare "#list" adds nothing but
// is still cleared, so clearCalls reaches 2.
TEST_F(ComposerTest, ClipboardPaperTextIsAppendedAndTheClipboardEmptied) {
  platform::FakeClipboard clipboard;
  AddThroughDialog(Item("a", "3"));
  clipboard.text = "some other text";
  composer.PickUpClipboard(clipboard);
  EXPECT_EQ(clipboard.text, "some other text");
  EXPECT_EQ(clipboard.clearCalls, 0);

  clipboard.text = PaperText({{Item("b", "1"), "1"}});
  composer.PickUpClipboard(clipboard);
  EXPECT_EQ(Captions(), QStringList({"1", "3"}));  // appended, then sorted
  EXPECT_TRUE(clipboard.text.isEmpty());

  clipboard.text = "#list";
  composer.PickUpClipboard(clipboard);
  EXPECT_EQ(composer.Model().RowCount(), 2);
  EXPECT_EQ(clipboard.clearCalls, 2);
}

// Where emptying the clipboard does not stick, the watcher's next ticks still see the paper text:
// its items are added once, and again only when the text is copied anew.
TEST_F(ComposerTest, ClipboardPaperTextThatStaysIsTakenOnce) {
  platform::FakeClipboard clipboard;
  clipboard.keepsTextOnClear = true;
  const QString paper = PaperText({{Item("a", "1"), "1"}, {Item("b", "2"), "2"}});
  clipboard.text = paper;
  // Over five ticks with the same text on the clipboard, the composer remembers what it took. It
  // adds the two items once and calls clear only once.
  for (int tick = 0; tick < 5; ++tick) composer.PickUpClipboard(clipboard);
  EXPECT_EQ(Captions(), QStringList({"1", "2"}));
  EXPECT_EQ(clipboard.clearCalls, 1);

  clipboard.text = "something else";
  // A different text in between resets that memory. The same paper copied again is taken once more
  // on the next tick and ignored on the tick after, giving four rows, sorted.
  composer.PickUpClipboard(clipboard);
  clipboard.text = paper;  // copied again
  composer.PickUpClipboard(clipboard);
  composer.PickUpClipboard(clipboard);
  EXPECT_EQ(Captions(), QStringList({"1", "1", "2", "2"}));
}

// MoveItem returns the row the item ends on, or nothing when no row is selected. A move that
// cannot happen at either end leaves sorting on. A real move turns it off.
TEST_F(ComposerTest, MovingARowSwitchesSortingOffAndFollowsTheItem) {
  composer.ReadPaperText(
      PaperText({{Item("a", "1"), "1"}, {Item("b", "2"), "2"}, {Item("c", "3"), "3"}}));
  ASSERT_TRUE(composer.Model().IsSorted());
  EXPECT_EQ(composer.MoveItem(std::nullopt, -1), std::nullopt);
  EXPECT_EQ(prompts.messages.back(),
            (Shown{"选择试题", "请选择一道试题！", MessageIcon::kInformation}));
  EXPECT_EQ(composer.MoveItem(0, -1), 0);  // at the top: nothing moves
  EXPECT_EQ(composer.MoveItem(2, +1), 2);
  EXPECT_TRUE(composer.Model().IsSorted());
  EXPECT_EQ(composer.MoveItem(2, -1), 1);
  EXPECT_FALSE(composer.Model().IsSorted());
  EXPECT_EQ(Captions(), QStringList({"1", "3", "2"}));
  // From 1,3,2, moving row 0 down swaps it with row 1, giving 3,1,2, and the item now sits on row
  // 1.
  EXPECT_EQ(composer.MoveItem(0, +1), 1);
  EXPECT_EQ(Captions(), QStringList({"3", "1", "2"}));
  // RemoveItem without a selection removes nothing.
  composer.RemoveItem(std::nullopt);
  composer.RemoveItem(0);
  EXPECT_EQ(Captions(), QStringList({"1", "2"}));
}

// RememberedFolder keeps the folder of the last chosen file in the state file and starts from
// documents. Picking three files takes a and b and refuses the bad one between them without
// stopping.
TEST_F(ComposerTest, DialogTakesSeveralFilesAndOpensWhereTheLastOneCameFrom) {
  const fs::path documents = root / "documents";
  const fs::path state = root / "state" / "item-folder";
  fs::create_directories(documents);
  composer.SetItemFolder(RememberedFolder(state, ToText(documents)));
  const QString a = Item("a", "1");
  const QString b = Item("b", "2");
  WriteFileBytes(root / "src" / "bad.pkg", "not a package");
  prompts.fileListAnswers.push_back({a, ToText(root / "src" / "bad.pkg"), b});
  composer.AddItemThroughDialog();
  EXPECT_EQ(Captions(), QStringList({"1", "2"}));
  // Among several files the message names the one refused.
  EXPECT_EQ(
      prompts.messages,
      (std::vector<Shown>{{"选择试题", ToText(root / "src" / "bad.pkg") + "不是听力测试文件包",
                           MessageIcon::kInformation}}));

  // The next dialog opens in that folder, in this run and in the next one; a folder that is gone
  // gives the documents folder again.
  prompts.fileListAnswers.push_back({});
  composer.AddItemThroughDialog();
  // A second Composer sharing the state file reads the folder saved by the first.
  Composer nextRun(prompts, unpacker, store);
  nextRun.SetItemFolder(RememberedFolder(state, ToText(documents)));
  prompts.fileListAnswers.push_back({});
  nextRun.AddItemThroughDialog();
  // Once root/src is removed, the dialog falls back to documents.
  fs::remove_all(root / "src");
  prompts.fileListAnswers.push_back({});
  nextRun.AddItemThroughDialog();
  EXPECT_EQ(prompts.fileDialogFolders,
            (std::vector<QString>{ToText(documents), ToText(root / "src"), ToText(root / "src"),
                                  ToText(documents)}));
}

// Unlike a drop, several files from the dialog are checked one by one. From 14 rows, x and y fill
// rows 14 and 15, and z is refused with one limit message.
TEST_F(ComposerTest, SeveralFilesFillTheListToSixteenRowsAtMost) {
  for (int i = 0; i < 14; ++i) AddThroughDialog(Item("i" + std::to_string(i), "1"));
  prompts.fileListAnswers.push_back({Item("x", "1"), Item("y", "1"), Item("z", "1")});
  composer.AddItemThroughDialog();
  EXPECT_EQ(composer.Model().RowCount(), 16);
  EXPECT_EQ(composer.Model().Row(15).sourcePath, ToText(root / "src" / "y.pkg"));
  EXPECT_EQ(prompts.messages,
            (std::vector<Shown>{{"选择试题", kLimit, MessageIcon::kInformation}}));
}

// The documents folder is read from user-dirs.dirs under XDG_CONFIG_HOME, in the XDG user
// directories format, with $HOME expanded. A folder named there but missing falls back to HOME.
TEST(DocumentsFolder, IsTheDesktopsDocumentsFolderElseHome) {
  TempDir home;
  const testing_support::ScopedEnv homeVariable("HOME", home.Path().string());
  const testing_support::ScopedEnv config("XDG_CONFIG_HOME", (home / ".config").string());
  WriteFileBytes(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
  EXPECT_EQ(DocumentsFolder(), ToText(home.Path()));  // named, but not there
  fs::create_directories(home / "文档");
  EXPECT_EQ(DocumentsFolder(), ToText(home / "文档"));
}

// With no rows the switch fails with a message. Otherwise it sorts the list, keeps sorting on for
// later adds, and fills the tables with one slot per sorted row.
TEST_F(ComposerTest, SwitchSortsTheListAndFillsTheTables) {
  EXPECT_FALSE(composer.SwitchToTest());
  EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{"没有试题文件，请添加试题！"});

  AddThroughDialog(Item("long", "2"));
  AddThroughDialog(Item("short", "1"));
  ASSERT_TRUE(composer.SwitchToTest());
  EXPECT_EQ(Captions(), QStringList({"1", "2"}));
  const TestTables& tables = composer.Tables();
  EXPECT_EQ(tables.lastIndex, 1);
  // short was unpacked second, so its recording sits in folder 2, yet after sorting it becomes
  // table slot 0.
  EXPECT_EQ(tables.audio[0], ToText(root / "unpack" / "2" / "short.wav"));
  EXPECT_EQ(tables.questionCount[1], "2");
  // The question text path is the recording's base plus "_q", the count and ".txt", so long.wav
  // with count 2 gives long_q2.txt. The answer key is the base plus "_k.txt".
  EXPECT_EQ(tables.questionText[1], ToText(root / "unpack" / "1" / "long_q2.txt"));
  EXPECT_EQ(tables.answerKey[0], ToText(root / "unpack" / "2" / "short_k.txt"));
  // Rows taken afterwards go to their sorted place.
  AddThroughDialog(Item("more", "1"));
  EXPECT_EQ(Captions(), QStringList({"1", "1", "2"}));
  // A later, shorter paper leaves nothing of this one in the tables.
  composer.RemoveItem(2);
  composer.RemoveItem(1);
  // Filling starts from empty tables. After shrinking to one row, lastIndex is 0 and slot 1 holds
  // no leftover recording.
  ASSERT_TRUE(composer.SwitchToTest());
  EXPECT_EQ(composer.Tables().lastIndex, 0);
  EXPECT_TRUE(composer.Tables().audio[1].isEmpty());
}

// The switch checks each row's files. A missing answer key fails it with a message that numbers
// the item from 1 in sorted order: b, with two questions, sorts second.
TEST_F(ComposerTest, SwitchRefusesDamagedItemsAndPapersTooLong) {
  AddThroughDialog(Item("a", "1"));
  AddThroughDialog(Item("b", "2"));
  fs::remove(root / "unpack" / "2" / "b_k.txt");
  EXPECT_FALSE(composer.SwitchToTest());
  EXPECT_EQ(prompts.MessageTexts().back(), "第2道题文件损坏，请更换试题");
  EXPECT_EQ(prompts.busyDepth, 0);

  const ItemRow whole = composer.Model().Row(0);
  composer.NewPaper();
  // Adding straight to the model bypasses the composer's 16-row limit. 52 copies exceed
  // kTestTableSize and are refused with a message naming 51. Removing one leaves 51 rows, which
  // fit exactly with lastIndex 50.
  for (int i = 0; i < 52; ++i) composer.Model().AddRow(whole);
  EXPECT_FALSE(composer.SwitchToTest());
  EXPECT_TRUE(prompts.MessageTexts().back().contains("51"));
  composer.RemoveItem(0);
  EXPECT_TRUE(composer.SwitchToTest());
  EXPECT_EQ(composer.Tables().lastIndex, 50);
}

// PreviewItem returns the question text file's content as written, or nothing when no row is
// selected or the file is gone. PreviewedBase is the recording path without its extension:
// root/unpack/1/a for a.wav.
TEST_F(ComposerTest, PreviewNeedsASelectionAndRemembersTheItem) {
  EXPECT_FALSE(composer.PreviewItem(std::nullopt));
  EXPECT_EQ(prompts.messages.back(),
            (Shown{"选择试题", "请选择一道试题！", MessageIcon::kInformation}));
  AddThroughDialog(Item("a", "2"));
  EXPECT_EQ(composer.PreviewItem(0), QString::fromStdString(fixtures::QuestionTextOf("a")));
  EXPECT_EQ(composer.PreviewedBase(), ToText(root / "unpack" / "1" / "a"));
  fs::remove(root / "unpack" / "1" / "a_q2.txt");
  EXPECT_FALSE(composer.PreviewItem(0));
  EXPECT_EQ(prompts.messages.back().icon, MessageIcon::kError);
}

}  // namespace
}  // namespace listentest
