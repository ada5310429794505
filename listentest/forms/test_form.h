// The test window (TForm2): runs the paper as a timed test. Its three timers and its player feed
// a TestRun; the window shows what the run says.
#pragma once

#include <QTimer>
#include <QWidget>

#include "listentest/forms/tool_windows.h"
#include "listentest/test_run.h"

class QHBoxLayout;
class QLabel;
class QLCDNumber;
class QTextEdit;

namespace listentest {

class TForm2 final : public QWidget, private TestTimers {
  Q_OBJECT

 public:
  TForm2(ToolServices& services, ToolWindows& windows, PromptSounds sounds,
         QWidget* parent = nullptr);

  const TestRun& Run() const { return m_run; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StartClick();     // "开始测试"
  void PreviewClick();   // "试题预览"
  void AnswersClick();   // "显示答案"
  void ReturnClick();    // "返回"
  void SettingsClick();  // "设定"
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void ShowRunState();
  void CentreOnScreen();

  // The window's parts, built in this order by the constructor.
  void ConnectRunInputs();  // the three timers and the player's errors feed the run
  QWidget* BuildQuestionText();
  QHBoxLayout* BuildStatusPanel();  // paper name, item kind, state and the countdown
  QHBoxLayout* BuildButtonRow();

  void Start(TestTimer timer) override;
  void Stop(TestTimer timer) override;
  QTimer& TimerFor(TestTimer timer);

  ToolServices& m_services;
  ToolWindows& m_windows;
  QTimer m_timer1;  // tick
  QTimer m_timer2;  // dialogue watcher
  QTimer m_timer3;  // instruction watcher
  TestRun m_run;
  QTextEdit* m_re;
  QLabel* m_name2;
  QLabel* m_label2;
  QLabel* m_view;
  QLCDNumber* m_led;
};

}  // namespace listentest
