// The preview window (TForm4): one item's questions with its recording and answer, the print
// preview of the whole paper, and during a test the paper's questions or answers. Whatever it
// shows can be printed line by line.
#pragma once

#include <QWidget>

#include "listentest/forms/tool_windows.h"

class QPushButton;
class QTextEdit;

namespace listentest {

class TForm4 final : public QWidget {
  Q_OBJECT

 public:
  TForm4(ToolServices& services, ToolWindows& windows, QWidget* parent = nullptr);

  // Composer "试题预览": the selected item's question text as it stands; the composer hides.
  void ShowItemPreview(const QString& questionText);
  // Composer "打印预览": the numbered question texts of the whole list; the composer stays.
  void ShowPrintPreview();
  // Test window "试题预览" and "显示答案".
  void ShowQuestionPreview();
  void ShowAnswers();

  QString Text() const;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void PauseClick();   // "暂停" / "播放"
  void AnswerClick();  // "答案"
  void PlayClick();    // "语音播放"
  void PrintClick();   // "打印"
  void ReturnClick();  // "返回"
  void ShowNumbered(const QStringList& files, const QString& caption);
  void SetItemButtonsVisible(bool visible);

  ToolServices& m_services;
  ToolWindows& m_windows;
  QTextEdit* m_re1;
  QPushButton* m_pause;
  QPushButton* m_answer;
  QPushButton* m_play;
  QPushButton* m_print;
};

}  // namespace listentest
