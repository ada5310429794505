// The test window.
#include "listentest/forms/test_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "listentest/composer.h"
#include "listentest/forms/composer_form.h"
#include "listentest/forms/preview_form.h"
#include "listentest/forms/settings_dialog.h"

namespace listentest {
namespace {

// The window keeps one size: 668 by 531 outside with the original platform's frame.
constexpr QSize kClientSize(660, 500);

}  // namespace

// The run is handed this window as its TestTimers. The three timers are declared before m_run, so
// they are already built when the run is constructed with a reference to them.
TForm2::TForm2(ToolServices& services, ToolWindows& windows, PromptSounds sounds, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_services(services),
      m_windows(windows),
      m_run(services.testPlayer, *this, services.prompts, std::move(sounds)) {
  setObjectName("TForm2");
  setWindowTitle(QStringLiteral("QUMAX---英语听力测试工具--测试"));
  setFixedSize(kClientSize);

  // The question text spans the window edge to edge with no margins. The status panel and the
  // button row sit below it, inside their own 8-pixel margins.
  ConnectRunInputs();
  QWidget* questionText = BuildQuestionText();
  auto* controls = new QVBoxLayout;
  controls->setContentsMargins(8, 4, 8, 8);
  controls->addLayout(BuildStatusPanel());
  controls->addLayout(BuildButtonRow());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(questionText);
  layout->addLayout(controls);
}

void TForm2::ConnectRunInputs() {
  // The timers are only configured here and nothing ticks yet. The run starts and stops them
  // through the Start and Stop overrides below.
  m_timer1.setInterval(kTickIntervalMs);
  m_timer2.setInterval(kWatcherIntervalMs);
  m_timer3.setInterval(kWatcherIntervalMs);
  connect(&m_timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
  connect(&m_timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);
  connect(&m_timer3, &QTimer::timeout, this, &TForm2::Timer3Timer);
  // A player error goes to the run first, so the window then shows whatever state the run moved to
  // for it.
  m_services.testPlayer.SetErrorHandler([this](const QString& message) {
    m_run.OnPlayerError(message);
    ShowRunState();
  });
}

QWidget* TForm2::BuildQuestionText() {
  m_re = new QTextEdit(this);
  m_re->setObjectName("re");
  m_re->setReadOnly(true);
  // This is the same 660-pixel width as the client area, which leaves 147 of its 500 pixels for
  // the status panel and the button row.
  m_re->setFixedSize(660, 353);
  QFont questionFont = m_re->font();
  questionFont.setPixelSize(15);
  m_re->setFont(questionFont);
  return m_re;
}

QHBoxLayout* TForm2::BuildStatusPanel() {
  // Caption labels get no object name because nothing looks them up. The value labels are named so
  // they can be found by name.
  const auto makeLabel = [this](const QString& text, const char* name) {
    auto* label = new QLabel(text, this);
    if (name != nullptr) label->setObjectName(name);
    return label;
  };
  m_name2 = makeLabel(QString(), "name2");
  m_label2 = makeLabel(QString(), "Label2");
  m_view = makeLabel(QString(), "view");
  QFont statusFont = m_view->font();
  statusFont.setBold(true);
  statusFont.setPixelSize(16);
  m_view->setFont(statusFont);
  m_view->setMinimumWidth(330);

  // Two digits, so the countdown can show 0 to 99; it starts at 0.
  m_led = new QLCDNumber(2, this);
  m_led->setObjectName("led");
  m_led->setSegmentStyle(QLCDNumber::Filled);
  m_led->setFixedSize(72, 45);
  m_led->display(0);

  auto* info = new QGridLayout;
  info->addWidget(makeLabel(QStringLiteral("试卷名称："), nullptr), 0, 0);
  info->addWidget(m_name2, 0, 1);
  info->addWidget(makeLabel(QStringLiteral("题型："), nullptr), 1, 0);
  info->addWidget(m_label2, 1, 1);
  info->addWidget(makeLabel(QStringLiteral("状态："), nullptr), 2, 0);
  info->addWidget(m_view, 2, 1);
  // Only the value column stretches, and the captions keep their natural width.
  info->setColumnStretch(1, 1);
  auto* panel = new QHBoxLayout;
  panel->addLayout(info, 1);
  panel->addWidget(m_led);
  return panel;
}

QHBoxLayout* TForm2::BuildButtonRow() {
  const auto makeButton = [this](const QString& caption, const char* name,
                                 void (TForm2::*handler)()) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
  };
  // Made in the tab order, which puts "返回" before "设定", and laid out with "返回" last.
  QPushButton* start = makeButton(QStringLiteral("开始测试"), "startButton", &TForm2::StartClick);
  QPushButton* preview =
      makeButton(QStringLiteral("试题预览"), "previewButton", &TForm2::PreviewClick);
  QPushButton* answers =
      makeButton(QStringLiteral("显示答案"), "answersButton", &TForm2::AnswersClick);
  QPushButton* back = makeButton(QStringLiteral("返回"), "returnButton", &TForm2::ReturnClick);
  QPushButton* settings =
      makeButton(QStringLiteral("设定"), "settingsButton", &TForm2::SettingsClick);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {start, preview, answers, settings, back}) buttons->addWidget(button);
  return buttons;
}

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system. Only a show() call made by the program goes
  // on to the reset below.
  if (event->spontaneous()) return;  // restored from the task bar: the test goes on
  // Each showing takes the composer's paper name and tables and starts idle.
  setFixedSize(kClientSize);
  CentreOnScreen();
  m_name2->setText(m_windows.composer->PaperName());
  // The run is given the composer's current tables and starts idle. So a second showing begins
  // with an empty status and 0 on the display.
  m_run.Show(m_windows.composer->Tables());
  ShowRunState();
}

void TForm2::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimise hides spontaneously and must not end the test, and while the program is ending the
  // composer is not brought back. Otherwise Leave stops the run (its player is closed and the tick
  // timer stopped) and the composer returns.
  if (event->spontaneous() || m_windows.ending) return;
  m_run.Leave();
  m_windows.composerForm->show();
}

void TForm2::CentreOnScreen() {
  // The screen the composer is on, whose free area (less panels) must hold the whole window,
  // title bar and all; a screen too small for it gets the title bar in reach.
  const QScreen* screen = m_windows.composerForm->screen();
  if (screen == nullptr) screen = this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = frameGeometry().size();  // without the frame before the first showing
  // Example: on a free area of 1920 by 1040 at 0,0, the centre is (959, 519). A 668 by 531 frame
  // gives centred (625, 254), and the clamps leave it there. With an area only 400 high, y is -66,
  // the lower bound 400-531 is -131, and the max with 0 puts the top edge at the area's top.
  const QPoint centred = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
  move(std::max(area.left(), std::min(centred.x(), area.left() + area.width() - frame.width())),
       std::max(area.top(), std::min(centred.y(), area.top() + area.height() - frame.height())));
}

void TForm2::ShowRunState() {
  const TestRun::Display& display = m_run.GetDisplay();
  // The timers call this on every tick. Setting unchanged text again would replace the document
  // and move the view back to its top.
  if (m_re->toPlainText() != display.questionText) m_re->setPlainText(display.questionText);
  m_label2->setText(display.kind);
  m_view->setText(display.status);
  m_led->display(display.led);
}

void TForm2::StartClick() {
  // The settings dialog is read only here, so a change made during a run applies from the next
  // start.
  m_run.Start(m_windows.settings->Mode());
  ShowRunState();
}

// Both buttons hand over to the shared preview window, which fills itself.
void TForm2::PreviewClick() { m_windows.preview->ShowQuestionPreview(); }

void TForm2::AnswersClick() { m_windows.preview->ShowAnswers(); }

void TForm2::ReturnClick() { hide(); }

void TForm2::SettingsClick() {
  // The dialog is shown modeless and raised, so the test window stays usable and an already open
  // dialog comes to the front.
  m_windows.settings->show();
  m_windows.settings->raise();
}

// Each timer passes its event to the run and then redraws from the run's display.
void TForm2::Timer1Timer() {
  m_run.OnTickTimer();
  ShowRunState();
}

void TForm2::Timer2Timer() {
  m_run.OnDialogueTimer();
  ShowRunState();
}

void TForm2::Timer3Timer() {
  m_run.OnInstructionTimer();
  ShowRunState();
}

QTimer& TForm2::TimerFor(TestTimer timer) {
  switch (timer) {
    case TestTimer::kTick:
      return m_timer1;
    case TestTimer::kDialogue:
      return m_timer2;
    case TestTimer::kInstruction:
      return m_timer3;
  }
  // This line is reached only for a value outside the three cases, and it falls back to the tick
  // timer.
  return m_timer1;
}

// These overrides are how the run drives the timers. QTimer::start on a running timer restarts it
// with a full interval.
void TForm2::Start(TestTimer timer) { TimerFor(timer).start(); }

void TForm2::Stop(TestTimer timer) { TimerFor(timer).stop(); }

}  // namespace listentest
