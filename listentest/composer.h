// The composer's commands without the window: the item list, taking items, saving, opening and
// deleting papers, the clipboard pick-up and the switch to the test. Questions and messages go
// through the user prompts; the window only passes in what the user selected.
#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

#include "listentest/item_list_model.h"
#include "listentest/item_unpacker.h"
#include "listentest/paper_store.h"
#include "listentest/remembered_folder.h"
#include "listentest/test_tables.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/user_prompts.h"

namespace listentest {

class Composer final : public QObject {
  Q_OBJECT

 public:
  // With more rows than this, neither the dialog nor a drop takes an item: the dialog fills the
  // list to 16 rows, one drop may bring it past that.
  static constexpr int kRowLimit = 15;

  Composer(platform::UserPrompts& prompts, ItemUnpacker& unpacker, const PaperStore& store,
           QObject* parent = nullptr);

  ItemListModel& Model() { return m_model; }
  const ItemListModel& Model() const { return m_model; }
  const QString& PaperName() const { return m_paperName; }
  const TestTables& Tables() const { return m_tables; }
  const PaperStore& Store() const { return m_store; }

  // Creates the papers folder when missing; an error box when it cannot be made.
  void PrepareFolders();
  // Each time the composer is shown: the list stops keeping itself sorted.
  void OnShown() { m_model.SetSorted(false); }

  // "添加试题": asks for packages, in the folder last taken from, and takes them in order.
  void AddItemThroughDialog();
  // Where "添加试题" opens (the user's documents folder until a file is taken).
  void SetItemFolder(RememberedFolder folder) { m_itemFolder = std::move(folder); }
  // Files dropped on the list, taken in order; a file that is not an item is reported and
  // passed over.
  void AddDroppedFiles(const QStringList& files);
  // "删除试题": removes the selected row, if any.
  void RemoveItem(std::optional<int> selected);
  // "向上" (-1) / "向下" (+1): exchanges the selected row with its neighbour. Returns the row to
  // select afterwards (the moved item), or nullopt when nothing was selected.
  std::optional<int> MoveItem(std::optional<int> selected, int step);
  // "新试卷": clears the list and the paper name without asking.
  void NewPaper();

  // "存盘": asks for a name and saves the list as that paper.
  void SavePaper();
  // "确定" of the open-paper dialog. Returns true when the dialog should hide (a paper was
  // selected, whether or not it could be read).
  bool OpenPaper(const std::optional<QString>& selectedName);
  // "删除试卷": asks, then removes the paper. True when it was removed.
  bool DeletePaper(const std::optional<QString>& selectedName);

  // Appends the items of a paper text to the list, then switches the sorting mode on. An item
  // whose file is missing clears the whole list with a message; an item that cannot be unpacked
  // or whose number of questions is not a digit from 1 to 9 is passed over.
  void ReadPaperText(const QString& text);
  // One tick of the clipboard watcher: a paper text on the clipboard is read into the list
  // (appended) and the clipboard emptied. Never re-entered while a message box is open. The text
  // just taken is not taken again while the clipboard still shows it: emptying does not always
  // stick (a desktop clipboard manager puts the last text back, and the window system may refuse
  // an owner change from a window without focus).
  void PickUpClipboard(platform::Clipboard& clipboard);

  // "试题预览": the selected item's question text, or nullopt after a message. The item becomes
  // the previewed item whose answer "答案" shows.
  std::optional<QString> PreviewItem(std::optional<int> selected);
  const QString& PreviewedBase() const { return m_previewedBase; }

  // "切换到测试": sorts the list and fills the test tables. False, after a message, when the list
  // is empty, too long, or an item's files are missing.
  bool SwitchToTest();

 signals:
  void PaperNameChanged(const QString& name);

 private:
  void SetPaperName(const QString& name);
  bool IsRowLimitReached();

  platform::UserPrompts& m_prompts;
  ItemUnpacker& m_unpacker;
  const PaperStore& m_store;
  ItemListModel m_model;
  QString m_paperName;
  QString m_previewedBase;
  TestTables m_tables;
  RememberedFolder m_itemFolder;
  bool m_readingClipboard = false;
  // The paper text last taken from the clipboard, until the clipboard shows something else.
  std::optional<QString> m_clipboardTaken;
};

}  // namespace listentest
