// The timed listening test.
#include "listentest/test_run.h"

#include <system_error>

#include "listentest/item_row.h"
#include "listentest/tool_files.h"

namespace listentest {
namespace {

const QString kListenStatus = QStringLiteral("请听对话！");
const QString kTimeUpStatus = QStringLiteral("答题时间到！");

}  // namespace

TestRun::TestRun(platform::MediaPlayer& player, TestTimers& timers, platform::UserPrompts& prompts,
                 PromptSounds sounds)
    : m_player(player), m_timers(timers), m_prompts(prompts), m_sounds(std::move(sounds)) {}

bool TestRun::IsShort(int item) const {
  // The question count text is compared exactly: only the text "1" makes an item short.
  return m_tables.questionCount[static_cast<size_t>(item)] == QStringLiteral("1");
}

int TestRun::QuestionCount(int item) const {
  // The switch to the test lets only "1" to "9" through; anything else counts as one question
  // rather than a phase that never ends.
  const int count = m_tables.questionCount[static_cast<size_t>(item)].toInt();
  return count > 0 ? count : 1;
}

// Reading and answering time share this length. Example: a count of "3" gives 15 seconds.
int TestRun::PhaseSeconds(int item) const { return QuestionCount(item) * kSecondsPerQuestion; }

QString TestRun::ReadingTimeStatus(int item) const {
  return QStringLiteral("请在%1秒钟内预览此题！").arg(PhaseSeconds(item));
}

// m_running mirrors the window's timers so that IsTimerRunning can answer without asking the
// window.
void TestRun::StartTimer(TestTimer timer) {
  m_running[static_cast<size_t>(timer)] = true;
  m_timers.Start(timer);
}

void TestRun::StopTimer(TestTimer timer) {
  m_running[static_cast<size_t>(timer)] = false;
  m_timers.Stop(timer);
}

void TestRun::StopAllTimers() {
  for (const TestTimer timer : {TestTimer::kTick, TestTimer::kDialogue, TestTimer::kInstruction})
    StopTimer(timer);
}

void TestRun::ResetCounter() {
  m_ticks = 0;
  m_display.led = 0;
}

void TestRun::ShowQuestionText(int item) {
  // A question text that cannot be read is shown as empty.
  m_display.questionText =
      ReadTextFile(m_tables.questionText[static_cast<size_t>(item)]).value_or(QString());
}

void TestRun::BeginReading(int item) {
  ShowQuestionText(item);
  m_reading = true;
  // The counter is not reset here, so callers reset it first. OnTickTimer ends the reading when
  // m_ticks reaches PhaseSeconds.
  StartTimer(TestTimer::kTick);
}

bool TestRun::Play(const std::filesystem::path& sound) {
  if (m_player.OpenAndPlay(sound)) return true;
  Halt(m_player.LastError());
  return false;
}

bool TestRun::Play(const QString& sound) { return Play(ToPath(sound)); }

void TestRun::Halt(const QString& message) {
  // The timers stop before the box opens: its event loop must not run the test on.
  StopAllTimers();
  m_player.Close();
  m_prompts.ShowMessage(QString(), message, platform::MessageIcon::kError);
}

void TestRun::Show(const TestTables& tables) {
  StopAllTimers();
  m_tables = tables;
  m_display = Display();
  m_ticks = 0;
  m_itemIndex = 0;
  m_reading = false;
  m_inInstructions = false;
  m_hearings = 1;
  m_enteringSection2 = false;
}

void TestRun::Start(PromptMode mode) {
  // A start during a test begins again: nothing of the old course may fire into the new one.
  StopAllTimers();
  m_player.Close();
  m_reading = false;
  m_inInstructions = false;
  m_hearings = 1;
  m_enteringSection2 = false;
  m_display.questionText.clear();
  m_display.status.clear();
  ResetCounter();
  m_itemIndex = 0;
  // With no items, or with no first recording on disk, the start only resets and gives no message.
  // Later recordings are checked when Play opens them.
  if (m_tables.lastIndex < 0) return;
  std::error_code error;
  if (!std::filesystem::exists(ToPath(m_tables.audio[0]), error)) return;

  const bool firstIsShort = IsShort(0);
  m_display.kind = firstIsShort ? kShortDialogue : kLongDialogue;
  // The instruction timer polls for the end of the section instructions. OnInstructionTimer then
  // plays the ding and begins the current item's reading.
  if (mode == PromptMode::kPlayPrompts) {
    if (!Play(firstIsShort ? m_sounds.section1Instructions : m_sounds.section2Instructions)) return;
    m_display.status =
        firstIsShort ? QStringLiteral("短对话提示语") : QStringLiteral("长对话提示语");
    m_inInstructions = true;
    StartTimer(TestTimer::kInstruction);
    return;
  }
  if (!Play(m_sounds.ding)) return;
  BeginReading(0);
}

void TestRun::Leave() {
  StopAllTimers();
  m_player.Close();
}

void TestRun::OnPlayerError(const QString& message) { Halt(message); }

// Two separate waits share this timer: the opening instructions, and section 1's closing on the
// way into section 2.
void TestRun::OnInstructionTimer() {
  if (m_player.HasEnded() && m_inInstructions) {
    StopTimer(TestTimer::kInstruction);
    m_player.Close();
    m_inInstructions = false;
    if (!Play(m_sounds.ding)) return;
    // The reading time stated is the one that follows (N x 5 s), not a fixed 15 s.
    m_display.status = QStringLiteral("在%1秒钟内预览此题!").arg(PhaseSeconds(m_itemIndex));
    BeginReading(m_itemIndex);
  }
  if (m_player.HasEnded() && m_enteringSection2) {
    StopTimer(TestTimer::kInstruction);
    m_player.Close();
    // Section 2's instructions are waited for by the dialogue timer. OnDialogueTimer sees
    // m_enteringSection2 and begins the first long item's reading.
    StartTimer(TestTimer::kDialogue);
    m_display.status = QStringLiteral("长对话提示语！");
    if (!Play(m_sounds.section2Instructions)) return;
    m_display.kind = kLongDialogue;
  }
}

void TestRun::OnTickTimer() {
  ++m_ticks;
  m_display.led = m_ticks;
  if (m_itemIndex > m_tables.lastIndex) return;
  // The phase ends only on the exact tick. Example: an item with 3 questions ends at tick 15.
  if (m_ticks != PhaseSeconds(m_itemIndex)) return;
  if (IsShort(m_itemIndex))
    TickShortItem();
  else
    TickLongItem();
}

void TestRun::TickShortItem() {
  const int item = m_itemIndex;
  if (m_reading) {
    m_reading = false;
    StopTimer(TestTimer::kTick);
    if (!Play(m_tables.audio[static_cast<size_t>(item)])) return;
    m_display.status = kListenStatus;
    StartTimer(TestTimer::kDialogue);
    return;
  }
  m_display.questionText.clear();
  StopTimer(TestTimer::kTick);
  ResetCounter();
  if (!Play(m_sounds.ding)) return;
  // This status stays only when the next item is also short; the branches below overwrite it.
  m_display.status = QStringLiteral("在5秒钟内预览此题！");
  const int next = ++m_itemIndex;
  if (next > m_tables.lastIndex) {
    m_display.questionText.clear();
    if (!Play(m_sounds.section1Closing)) return;
    m_display.status = kTimeUpStatus;
    return;
  }
  // This is a string comparison, which orders the single digits "1" to "9" correctly. Example:
  // item "1" followed by "3" starts section 2.
  if (m_tables.questionCount[static_cast<size_t>(next)] >
      m_tables.questionCount[static_cast<size_t>(item)]) {
    // Section 1 is over: its closing, then section 2's instructions, then the next reading.
    m_enteringSection2 = true;
    if (!Play(m_sounds.section1Closing)) return;
    m_display.status = QStringLiteral("短对话结束！");
    // When the closing ends, OnInstructionTimer's second branch plays section 2's instructions.
    StartTimer(TestTimer::kInstruction);
    return;
  }
  BeginReading(next);
}

void TestRun::TickLongItem() {
  const int item = m_itemIndex;
  if (m_reading) {
    m_reading = false;
    StopTimer(TestTimer::kTick);
    if (!Play(m_tables.audio[static_cast<size_t>(item)])) return;
    // This counts the first playback. OnDialogueTimer plays the recording once more before the
    // answering time.
    m_hearings = 1;
    m_display.status = kListenStatus;
    StartTimer(TestTimer::kDialogue);
    return;
  }
  StopTimer(TestTimer::kTick);
  ResetCounter();
  m_display.questionText.clear();
  if (!Play(m_sounds.ding)) return;
  const int next = ++m_itemIndex;
  if (next > m_tables.lastIndex) {
    if (!Play(m_sounds.section2Closing)) return;
    m_display.status = kTimeUpStatus;
    return;
  }
  // Example: a next item with 4 questions shows "请在20秒钟内预览此题！".
  m_display.status = ReadingTimeStatus(next);
  BeginReading(next);
}

void TestRun::OnDialogueTimer() {
  // The timer polls every 100 ms. Nothing happens until the current sound has ended.
  if (!m_player.HasEnded()) return;
  if (m_enteringSection2) {
    // Section 2's instructions are over; they are heard once, then the first long item's
    // reading time begins.
    m_enteringSection2 = false;
    StopTimer(TestTimer::kDialogue);
    m_display.questionText.clear();
    ResetCounter();
    if (!Play(m_sounds.ding)) return;
    m_display.status = ReadingTimeStatus(m_itemIndex);
    BeginReading(m_itemIndex);
    return;
  }
  if (m_itemIndex > m_tables.lastIndex) {
    StopTimer(TestTimer::kDialogue);
    return;
  }
  // A short dialogue is heard once. m_reading is false, so the restarted tick timer counts the
  // answering time, and TickShortItem then moves to the next item.
  if (IsShort(m_itemIndex)) {
    m_display.status = QStringLiteral("对话完，请在5秒种内答题");
    m_player.Close();
    StopTimer(TestTimer::kDialogue);
    StopTimer(TestTimer::kTick);
    ResetCounter();
    StartTimer(TestTimer::kTick);
    return;
  }
  // After the second hearing the answering time is N x 5 seconds. TickLongItem handles its end.
  if (m_hearings >= 2) {
    m_display.status = QStringLiteral("对话完，请在%1秒钟内答题").arg(PhaseSeconds(m_itemIndex));
    StopTimer(TestTimer::kDialogue);
    StopTimer(TestTimer::kTick);
    ResetCounter();
    StartTimer(TestTimer::kTick);
    return;
  }
  // The first hearing has ended. Both timers stop while the recording is rewound, so no tick lands
  // in between.
  StopTimer(TestTimer::kTick);
  StopTimer(TestTimer::kDialogue);
  // The second hearing: a recording that cannot be opened again stops the test like any other.
  if (!m_player.Rewind()) {
    Halt(m_player.LastError());
    return;
  }
  m_player.Play();
  // With two hearings counted, the next end of playback begins the answering time.
  ++m_hearings;
  StartTimer(TestTimer::kDialogue);
}

}  // namespace listentest
