// The composer window (TForm1), the tool's main window: the item list, the commands that edit,
// save, open, preview and print it, the switch to the test, and the clipboard watcher.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <optional>

#include "listentest/forms/tool_windows.h"

class QLabel;
class QTableView;
class QVBoxLayout;

namespace listentest {

class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  TForm1(ToolServices& services, ToolWindows& windows, QWidget* parent = nullptr);

  // The row selected in the list, if any.
  std::optional<int> SelectedRow() const;

 signals:
  // The composer closed: the program ends, with 0 or, after a failed start, 1.
  void ProgramEnded(int exitCode);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NewPaperClick();      // "新试卷"
  void OpenPaperClick();     // "打开试卷"
  void SaveClick();          // "存盘"
  void SwitchToTestClick();  // "切换到测试"
  void PrintPreviewClick();  // "打印预览"
  void AddItemClick();       // "添加试题"
  void DeleteItemClick();    // "删除试题"
  void MoveClick(int step);  // "向上" / "向下"
  void PreviewClick();       // "试题预览"
  void HelpClick();          // "帮助"
  void AboutClick();         // "关于"
  void Timer1Timer();        // the clipboard watcher
  void CheckPromptSounds();
  void SelectRow(int row);

  // The window's parts, built in this order by the constructor.
  void BuildToolBar();
  QWidget* BuildCentre();  // the paper's name, the item list and the buttons
  QTableView* BuildItemList(QWidget* parent);
  QVBoxLayout* BuildButtons(QWidget* parent);
  void BuildStatusBar();  // the maker's name

  ToolServices& m_services;
  ToolWindows& m_windows;
  QTableView* m_list1;
  QLabel* m_name1;
  QTimer m_timer1;
  // Set when the start fails: the program then ends with a non-zero status.
  bool m_startFailed = false;
};

}  // namespace listentest
