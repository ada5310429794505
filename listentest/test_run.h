// The timed listening test, without the window: section instructions, a reading time for each
// item's questions, the recording (twice for a long dialogue), an answering time, a ding between
// items and a closing announcement. It is driven by three timers, whose ticks the window (or a
// test) delivers, and by polling the media player for the end of playback; it never waits.
#pragma once

#include <QString>

#include <array>

#include "listentest/prompt_sounds.h"
#include "listentest/test_tables.h"
#include "platform/qt/media_player.h"
#include "platform/qt/user_prompts.h"

namespace listentest {

enum class TestTimer {
  kTick,         // every second: counts the reading and answering times
  kDialogue,     // every 100 ms: waits for the end of a recording
  kInstruction,  // every 100 ms: waits for the end of section instructions
};
inline constexpr int kTickIntervalMs = 1000;
inline constexpr int kWatcherIntervalMs = 100;

// The window's timers as the test sees them.
class TestTimers {
 public:
  virtual ~TestTimers() = default;
  // Starts the timer, or restarts it for a full interval when it runs.
  virtual void Start(TestTimer timer) = 0;
  virtual void Stop(TestTimer timer) = 0;
};

// Whether "开始测试" begins with the recorded section instructions or with a plain ding. One
// choice for the whole run of the program, stored nowhere.
enum class PromptMode { kPlayPrompts, kNoPrompts };

class TestRun {
 public:
  // Reading and answering take this long per question.
  static constexpr int kSecondsPerQuestion = 5;

  // What the test window shows.
  struct Display {
    QString questionText;  // the current item's question text, or empty
    QString kind;          // "短对话", "长对话" or empty
    QString status;        // the status line
    int led = 0;           // the tick count
  };

  TestRun(platform::MediaPlayer& player, TestTimers& timers, platform::UserPrompts& prompts,
          PromptSounds sounds);

  // Showing the test window: takes the paper's tables and goes back to the idle state.
  void Show(const TestTables& tables);
  // "开始测试". A start during a running test begins again from the first item.
  void Start(PromptMode mode);
  // Hiding or closing the window: every timer stops and the sound with them.
  void Leave();

  void OnTickTimer();         // Timer1
  void OnDialogueTimer();     // Timer2
  void OnInstructionTimer();  // Timer3
  // A sound could not be played: the test stops where it is, with the error shown.
  void OnPlayerError(const QString& message);

  const Display& GetDisplay() const { return m_display; }
  bool IsTimerRunning(TestTimer timer) const { return m_running[static_cast<size_t>(timer)]; }
  int ItemIndex() const { return m_itemIndex; }

 private:
  bool IsShort(int item) const;
  int QuestionCount(int item) const;
  int PhaseSeconds(int item) const;
  QString ReadingTimeStatus(int item) const;

  // Plays a sound; on failure the test halts and false comes back: the caller stops too.
  bool Play(const std::filesystem::path& sound);
  bool Play(const QString& sound);
  void Halt(const QString& message);
  void StartTimer(TestTimer timer);
  void StopTimer(TestTimer timer);
  void StopAllTimers();
  void ResetCounter();
  void ShowQuestionText(int item);
  void BeginReading(int item);

  void TickShortItem();
  void TickLongItem();

  platform::MediaPlayer& m_player;
  TestTimers& m_timers;
  platform::UserPrompts& m_prompts;
  PromptSounds m_sounds;
  TestTables m_tables;
  Display m_display;
  std::array<bool, 3> m_running{};

  int m_ticks = 0;
  int m_itemIndex = 0;
  bool m_reading = false;           // the tick timer counts a reading time (else an answering time)
  bool m_inInstructions = false;    // the section instructions of "开始测试" play
  int m_hearings = 1;               // how often the current long dialogue has been heard
  bool m_enteringSection2 = false;  // section 1 is over; its closing, then section 2's instructions
};

}  // namespace listentest
