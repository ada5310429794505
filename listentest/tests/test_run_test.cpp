// The timed test, run on simulated time: the timers fire when their interval has passed, the fake
// player's position moves with the clock, and every course is recorded as a timeline of what the
// window shows and what is played.
#include "listentest/test_run.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "item_fixtures.h"
#include "listentest/composer.h"
#include "listentest/numbered_text.h"
#include "listentest/package_item_unpacker.h"
#include "listentest/tool_files.h"
#include "platform/qt/testing/fake_media_player.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// One simulated step; every time checked below is a multiple of it, so events land on exact times.
constexpr int64_t kStepMs = 100;
// The fake player reports these lengths for the section instructions, the ding and the closing
// words, and the expected times below are built from them.
constexpr int64_t kInstructionsMs = 3000;
constexpr int64_t kDingMs = 500;
constexpr int64_t kClosingMs = 2000;

// Window timers on a simulated clock: a started timer is due one interval later, and again
// every interval after that until stopped.
class SimulatedTimers final : public TestTimers {
 public:
  explicit SimulatedTimers(const int64_t& now) : m_now(now) {}
  void Start(TestTimer timer) override {
    // Starting a timer again replaces its due time. kTick uses its own interval, and the other two
    // timers share kWatcherIntervalMs.
    m_due[Slot(timer)] = m_now + (timer == TestTimer::kTick ? kTickIntervalMs : kWatcherIntervalMs);
  }
  void Stop(TestTimer timer) override { m_due[Slot(timer)] = -1; }
  bool IsDue(TestTimer timer) const {
    return m_due[Slot(timer)] >= 0 && m_due[Slot(timer)] <= m_now;
  }
  // Moves the due time on by one interval from the old due time, not from now, so a repeating
  // timer keeps its phase: started at 0 with interval I, it is due at I, 2I, 3I.
  void Fired(TestTimer timer) {
    m_due[Slot(timer)] += timer == TestTimer::kTick ? kTickIntervalMs : kWatcherIntervalMs;
  }
  // RunUntilIdle treats the test as over once this is false.
  bool AnyRunning() const {
    return std::any_of(m_due.begin(), m_due.end(), [](int64_t due) { return due >= 0; });
  }

 private:
  // The enum value indexes the three slots, one for each timer that Step fires.
  static size_t Slot(TestTimer timer) { return static_cast<size_t>(timer); }
  const int64_t& m_now;
  std::array<int64_t, 3> m_due{-1, -1, -1};
};

struct Item {
  std::string name;
  std::string count;
  int64_t lengthMs;
};

class TestRunTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: root, now and player come before timers and run, so
  // the reference to now and the paths from Sounds() are valid here.
  TestRunTest() : timers(now), run(player, timers, prompts, Sounds()) {
    // The player's error handler is the run's OnPlayerError, so RaiseError and sounds that fail go
    // straight to the run.
    player.SetErrorHandler([this](const QString& message) { run.OnPlayerError(message); });
    // These sounds are never written here; the fake player is given only their lengths, keyed by
    // path.
    player.lengths[root / "data" / "第一节指示语.WAV"] = kInstructionsMs;
    player.lengths[root / "data" / "第二节指示语.WAV"] = kInstructionsMs;
    player.lengths[root / "data" / "第一节结束语.WAV"] = kClosingMs;
    player.lengths[root / "data" / "第二节结束语.WAV"] = kClosingMs;
    player.lengths[root / "data" / "ding.wav"] = kDingMs;
  }

  PromptSounds Sounds() {
    const fs::path data = root / "data";
    // PromptSounds takes the ding first, then the first section's instructions and closing words,
    // then the second section's.
    return {data / "ding.wav", data / "第一节指示语.WAV", data / "第一节结束语.WAV",
            data / "第二节指示语.WAV", data / "第二节结束语.WAV"};
  }

  // Writes the items' files and shows the test window with their tables.
  void ShowPaper(const std::vector<Item>& items) {
    // Starts from empty tables, so nothing from an earlier paper stays in the arrays.
    tables = TestTables();
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      const fs::path unpack = root / "unpack";
      fs::create_directories(unpack);
      WriteFileBytes(unpack / (item.name + ".wav"), "recording");
      // The question file is named with the count: s1 with count "1" gives "s1_q1.txt".
      WriteFileBytes(unpack / (item.name + "_q" + item.count + ".txt"),
                     fixtures::QuestionTextOf(item.name));
      WriteFileBytes(unpack / (item.name + "_k.txt"), fixtures::AnswerKeyOf(item.name));
      player.lengths[unpack / (item.name + ".wav")] = item.lengthMs;
      tables.audio[i] = ToText(unpack / (item.name + ".wav"));
      tables.questionCount[i] = QString::fromStdString(item.count);
      tables.questionText[i] = ToText(unpack / (item.name + "_q" + item.count + ".txt"));
      tables.answerKey[i] = ToText(unpack / (item.name + "_k.txt"));
    }
    // The index of the last item; one item gives 0.
    tables.lastIndex = static_cast<int>(items.size()) - 1;
    run.Show(tables);
    // Takes what Show put on the window as the first logged state.
    Record();
  }

  void Start(PromptMode mode) {
    run.Start(mode);
    // Logs what Start did at once, such as opening the first instructions at the current time.
    Record();
  }

  // One 100 ms step: the sound runs on, then each due timer fires.
  void Step() {
    // The clock and the player advance together before any timer runs, so a handler sees the
    // sound's position at the same time the timers do.
    now += kStepMs;
    player.Advance(kStepMs);
    // Timers due in the same step fire in this fixed order, and each is followed by its own
    // record.
    const struct {
      TestTimer timer;
      void (TestRun::*handler)();
    } timerHandlers[] = {{TestTimer::kTick, &TestRun::OnTickTimer},
                         {TestTimer::kDialogue, &TestRun::OnDialogueTimer},
                         {TestTimer::kInstruction, &TestRun::OnInstructionTimer}};
    for (const auto& [timer, handler] : timerHandlers) {
      if (!timers.IsDue(timer)) continue;
      // The due time moves on before the handler runs, so a Stop or Start made by the handler has
      // the last word. The other way round, Stop's -1 plus an interval would look running again.
      timers.Fired(timer);
      (run.*handler)();
      Record();
    }
  }

  void RunUntilIdle() {
    // Ten simulated minutes, 6000 steps, bound a test that never stops its timers.
    const int64_t limit = now + 10 * 60 * 1000;
    while (timers.AnyRunning() && now < limit) Step();
    ASSERT_FALSE(timers.AnyRunning()) << "the test never ended";
  }

  void RunUntil(const std::string& event) {
    const int64_t limit = now + 10 * 60 * 1000;
    while (!Happened(event) && now < limit) Step();
    ASSERT_TRUE(Happened(event)) << event;
  }

  // What changed since the last look, in a fixed order: sounds played, then the labels.
  void Record() {
    // Each opened file is logged once, by its file name only.
    for (; m_seenOpens < player.opened.size(); ++m_seenOpens)
      Log("play " + player.opened[m_seenOpens].filename().string());
    // A rewind is the second hearing of a long dialogue, so it is logged as "play again" and not
    // as another open.
    for (; m_seenRewinds < player.rewindCalls; ++m_seenRewinds) Log("play again");
    const TestRun::Display& display = run.GetDisplay();
    // Labels are logged only when they differ from the last recorded display.
    if (display.kind != m_shown.kind) Log("kind " + display.kind.toStdString());
    if (display.status != m_shown.status) Log("status " + display.status.toStdString());
    if (display.questionText != m_shown.questionText) {
      // The question text is logged as the word after "What does": "What does s1 say?" gives "text
      // s1", and an empty text gives "text -".
      const QRegularExpressionMatch item =
          QRegularExpression("What does (\\S+) say").match(display.questionText);
      Log("text " +
          (display.questionText.isEmpty() ? std::string("-") : item.captured(1).toStdString()));
    }
    m_shown = display;
  }

  // Each entry carries the simulated time it was seen at.
  void Log(const std::string& what) { timeline.push_back({now, what}); }

  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const auto& [at, what] : timeline) events.push_back(what);
    return events;
  }
  bool Happened(const std::string& what) const {
    return std::any_of(timeline.begin(), timeline.end(),
                       [&](const auto& e) { return e.second == what; });
  }
  // The time of the n-th (from 1) occurrence of `what`.
  int64_t TimeOf(const std::string& what, int occurrence = 1) const {
    // Each match counts the occurrence down, so occurrence 2 returns the time of the second match;
    // when there is no such match, it returns -1 and adds a failure.
    for (const auto& [at, logged] : timeline)
      if (logged == what && --occurrence == 0) return at;
    ADD_FAILURE() << "never happened: " << what;
    return -1;
  }
  int Count(const std::string& what) const {
    return static_cast<int>(std::count_if(timeline.begin(), timeline.end(),
                                          [&](const auto& e) { return e.second == what; }));
  }

  TempDir root;
  // The clock starts at 0 with the fixture, so logged times count from then.
  int64_t now = 0;
  platform::FakeMediaPlayer player;
  SimulatedTimers timers;
  platform::ScriptedPrompts prompts;
  TestRun run;
  TestTables tables;
  // Pairs of simulated time and event, in the order seen.
  std::vector<std::pair<int64_t, std::string>> timeline;

 private:
  // How many of the player's opens and rewinds have already been logged.
  size_t m_seenOpens = 0;
  int m_seenRewinds = 0;
  // The display as last recorded, which Record compares against.
  TestRun::Display m_shown;
};

TEST_F(TestRunTest, ShortDialoguesOnlyWithPrompts) {
  // Two short items, each with 4000 ms of recording.
  ShowPaper({{"s1", "1", 4000}, {"s2", "1", 4000}});
  Start(PromptMode::kPlayPrompts);
  RunUntilIdle();
  EXPECT_EQ(Events(),
            (std::vector<std::string>{
                "play 第一节指示语.WAV", "kind 短对话", "status 短对话提示语", "play ding.wav",
                "status 在5秒钟内预览此题!", "text s1", "play s1.wav", "status 请听对话！",
                "status 对话完，请在5秒种内答题", "play ding.wav", "status 在5秒钟内预览此题！",
                "text s2", "play s2.wav", "status 请听对话！", "status 对话完，请在5秒种内答题",
                "play ding.wav", "play 第一节结束语.WAV", "status 答题时间到！", "text -"}));
  // 5 s of reading, the recording once, 5 s of answering.
  EXPECT_EQ(TimeOf("play ding.wav"), kInstructionsMs);
  EXPECT_EQ(TimeOf("play s1.wav") - TimeOf("play ding.wav"), 5000);
  // The end of the dialogue shows on the step where the 4000 ms recording finishes, heard once.
  EXPECT_EQ(TimeOf("status 对话完，请在5秒种内答题") - TimeOf("play s1.wav"), 4000);
  // The next item's ding follows after the 5 s of answering time.
  EXPECT_EQ(TimeOf("play ding.wav", 2) - TimeOf("status 对话完，请在5秒种内答题"), 5000);
  EXPECT_EQ(player.OpenFile().filename(), "第一节结束语.WAV");  // the last ding is cut off
  // No error message was shown.
  EXPECT_EQ(prompts.messages.size(), 0u);
}

TEST_F(TestRunTest, LongDialoguesOnlyAreHeardTwice) {
  // Two long items of 6000 ms and 5000 ms, with three and two questions.
  ShowPaper({{"l3", "3", 6000}, {"l2", "2", 5000}});
  Start(PromptMode::kPlayPrompts);
  RunUntilIdle();
  EXPECT_EQ(Events(), (std::vector<std::string>{"play 第二节指示语.WAV",
                                                "kind 长对话",
                                                "status 长对话提示语",
                                                "play ding.wav",
                                                "status 在15秒钟内预览此题!",
                                                "text l3",
                                                "play l3.wav",
                                                "status 请听对话！",
                                                "play again",
                                                "status 对话完，请在15秒钟内答题",
                                                "play ding.wav",
                                                "status 请在10秒钟内预览此题！",
                                                "text l2",
                                                "play l2.wav",
                                                "status 请听对话！",
                                                "play again",
                                                "status 对话完，请在10秒钟内答题",
                                                "play ding.wav",
                                                "play 第二节结束语.WAV",
                                                "status 答题时间到！",
                                                "text -"}));
  // Count 3 gives 15 s of reading and 15 s of answering; count 2 gives 10 s of each.
  EXPECT_EQ(TimeOf("play l3.wav") - TimeOf("play ding.wav"), 15000);
  // The rewind comes when the 6000 ms recording ends, and the second hearing takes another 6000
  // ms.
  EXPECT_EQ(TimeOf("play again") - TimeOf("play l3.wav"), 6000);
  EXPECT_EQ(TimeOf("status 对话完，请在15秒钟内答题") - TimeOf("play again"), 6000);
  EXPECT_EQ(TimeOf("play ding.wav", 2) - TimeOf("status 对话完，请在15秒钟内答题"), 15000);
  EXPECT_EQ(TimeOf("play l2.wav") - TimeOf("play ding.wav", 2), 10000);
  EXPECT_EQ(TimeOf("play ding.wav", 3) - TimeOf("status 对话完，请在10秒钟内答题"), 10000);
}

TEST_F(TestRunTest, FirstLongItemStatesItsOwnReadingTime) {
  ShowPaper({{"l2", "2", 5000}});
  Start(PromptMode::kPlayPrompts);
  RunUntilIdle();
  // The first item's own count sets the time stated: 10 s for two questions, not the 15 s of the
  // previous test.
  EXPECT_TRUE(Happened("status 在10秒钟内预览此题!"));
  EXPECT_EQ(TimeOf("play l2.wav") - TimeOf("play ding.wav"), 10000);
}

TEST_F(TestRunTest, MixedPaperChangesSectionAndHearsItsInstructionsOnce) {
  ShowPaper({{"s", "1", 4000}, {"l", "2", 5000}});
  Start(PromptMode::kPlayPrompts);
  RunUntilIdle();
  // The short section ends with its closing words and "短对话结束！"; the long section then plays its
  // instructions once, before its only item.
  EXPECT_EQ(Events(), (std::vector<std::string>{"play 第一节指示语.WAV",
                                                "kind 短对话",
                                                "status 短对话提示语",
                                                "play ding.wav",
                                                "status 在5秒钟内预览此题!",
                                                "text s",
                                                "play s.wav",
                                                "status 请听对话！",
                                                "status 对话完，请在5秒种内答题",
                                                "play ding.wav",
                                                "play 第一节结束语.WAV",
                                                "status 短对话结束！",
                                                "text -",
                                                "play 第二节指示语.WAV",
                                                "kind 长对话",
                                                "status 长对话提示语！",
                                                "play ding.wav",
                                                "status 请在10秒钟内预览此题！",
                                                "text l",
                                                "play l.wav",
                                                "status 请听对话！",
                                                "play again",
                                                "status 对话完，请在10秒钟内答题",
                                                "play ding.wav",
                                                "play 第二节结束语.WAV",
                                                "status 答题时间到！",
                                                "text -"}));
  // The second instructions start when the 2000 ms closing words end, and their ding comes 3000 ms
  // later.
  EXPECT_EQ(TimeOf("play 第二节指示语.WAV") - TimeOf("play 第一节结束语.WAV"), kClosingMs);
  EXPECT_EQ(TimeOf("play ding.wav", 3) - TimeOf("play 第二节指示语.WAV"), kInstructionsMs);
  EXPECT_EQ(TimeOf("play l.wav") - TimeOf("play ding.wav", 3), 10000);
}

TEST_F(TestRunTest, WithoutPromptsTheReadingTimeStartsAtOnce) {
  // Each row runs on the same fixture, after the previous row has run to its end.
  const struct {
    const char* name;
    Item first;
    int64_t readingMs;
    const char* kind;
  } rows[] = {{"short first", {"s", "1", 4000}, 5000, "kind 短对话"},
              {"long first", {"l", "3", 4000}, 15000, "kind 长对话"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ShowPaper({row.first});
    // Clears the timeline after ShowPaper, so the events checked come from Start only.
    timeline.clear();
    Start(PromptMode::kNoPrompts);
    // Without prompts, Start plays the ding at once and shows the kind and the question, with no
    // status.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"play ding.wav", row.kind, "text " + row.first.name}));
    EXPECT_EQ(run.GetDisplay().status, "");
    RunUntil("play " + row.first.name + ".wav");
    // The reading time runs from the ding: 5 s for one question, 15 s for three.
    EXPECT_EQ(TimeOf("play " + row.first.name + ".wav") - TimeOf("play ding.wav"), row.readingMs);
    RunUntilIdle();
    EXPECT_EQ(Events().back(), "text -");
    EXPECT_EQ(run.GetDisplay().status, "答题时间到！");
  }
}

TEST_F(TestRunTest, LeavingDuringARecordingStopsEverythingAndShowingResets) {
  ShowPaper({{"s", "1", 4000}, {"l", "2", 5000}});
  Start(PromptMode::kPlayPrompts);
  RunUntil("play s.wav");
  run.Leave();
  EXPECT_FALSE(timers.AnyRunning());
  EXPECT_EQ(player.GetState(), platform::MediaPlayer::State::kClosed);
  // Ten more simulated seconds log nothing.
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_EQ(Events().back(), "status 请听对话！");  // nothing went on

  // Showing the tables again clears the counter and all three labels.
  run.Show(tables);
  EXPECT_EQ(run.GetDisplay().led, 0);
  EXPECT_EQ(run.GetDisplay().status, "");
  EXPECT_EQ(run.GetDisplay().kind, "");
  EXPECT_EQ(run.GetDisplay().questionText, "");
  timeline.clear();
  // Logs the cleared labels into the emptied timeline, so the later checks start from the reset
  // window.
  Record();
  Start(PromptMode::kPlayPrompts);
  RunUntilIdle();
  // Nothing from the first run repeats: the second section's instructions play once.
  EXPECT_EQ(Count("play 第二节指示语.WAV"), 1);
  EXPECT_EQ(Count("play again"), 1);  // the long dialogue is heard twice, not more
  EXPECT_EQ(Events().back(), "text -");
}

TEST_F(TestRunTest, StartDuringATestBeginsAgainCleanly) {
  ShowPaper({{"s", "1", 4000}, {"l", "2", 5000}});
  Start(PromptMode::kPlayPrompts);
  // The short section's closing words are under way when the test is started again.
  RunUntil("status 短对话结束！");  // the section change is under way
  timeline.clear();
  Start(PromptMode::kPlayPrompts);
  RunUntilIdle();
  // The new run begins from the first instructions and hears each item once, so no timer of the
  // old run went on.
  EXPECT_EQ(Events().front(), "play 第一节指示语.WAV");
  EXPECT_EQ(Count("play 第二节指示语.WAV"), 1);
  EXPECT_EQ(Count("play s.wav"), 1);
  EXPECT_EQ(Count("play l.wav"), 1);
  EXPECT_EQ(Events().back(), "text -");
}

TEST_F(TestRunTest, CounterShowsTheSecondsOfEachPhase) {
  ShowPaper({{"s", "1", 4000}});
  Start(PromptMode::kNoPrompts);
  std::vector<int> leds;
  // The counter is sampled after every 100 ms step until the first status appears.
  while (run.GetDisplay().status.isEmpty()) {
    Step();
    leds.push_back(run.GetDisplay().led);
  }
  EXPECT_EQ(leds.back(), 5);
  // A value held for a second is sampled ten times.
  EXPECT_EQ(std::count(leds.begin(), leds.end(), 3), 10);  // each count shows for a second
  RunUntil("status 对话完，请在5秒种内答题");
  // Once the dialogue is over, the counter shows 0.
  EXPECT_EQ(run.GetDisplay().led, 0);
}

TEST_F(TestRunTest, SoundThatCannotBePlayedStopsTheTestWithAMessage) {
  ShowPaper({{"s", "1", 4000}, {"t", "1", 4000}});
  Start(PromptMode::kPlayPrompts);
  RunUntil("play s.wav");
  // The error goes through the handler set in the fixture: the run stops its timers and shows the
  // message with an error icon.
  player.RaiseError("device error");
  EXPECT_FALSE(timers.AnyRunning());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "device error");
  EXPECT_EQ(prompts.messages[0].icon, platform::MessageIcon::kError);

  // In the next run, the ding cannot be opened.
  player.unopenable.insert(root / "data" / "ding.wav");
  timeline.clear();
  Start(PromptMode::kPlayPrompts);
  for (int i = 0; i < 200; ++i) Step();
  EXPECT_FALSE(timers.AnyRunning());
  // Halted where the ding failed: no reading time began.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"play 第一节指示语.WAV", "status 短对话提示语", "text -"}));
  // A second message in all.
  EXPECT_EQ(prompts.messages.size(), 2u);
}

// A sound that fails after it was opened (the decoder gives up, or the file is gone before the
// second hearing) stops the test where it is: the error is shown and nothing after it plays.
TEST_F(TestRunTest, SoundThatFailsWhilePlayingStopsTheTestThere) {
  const struct {
    const char* name;
    const char* failing;    // the sound that fails
    bool failsAtRewind;     // gone before the second hearing, else undecodable
    const char* lastEvent;  // the last thing that happened
  } rows[] = {
      {"section instructions", "data/第一节指示语.WAV", false, "status 短对话提示语"},
      {"short recording", "unpack/s.wav", false, "status 请听对话！"},
      {"long recording, second hearing", "unpack/l.wav", true, "play again"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ShowPaper({{"s", "1", 4000}, {"l", "2", 5000}});
    // The rows share the fixture, so the failing sets, the messages and the timeline are cleared
    // for each row.
    player.undecodable.clear();
    player.unopenable.clear();
    prompts.messages.clear();
    timeline.clear();
    const fs::path failing = root / row.failing;
    // An undecodable sound fails once it is opened. In the rewind case the file becomes unopenable
    // only after the first hearing has begun, so the rewind is what fails.
    if (!row.failsAtRewind) player.undecodable.insert(failing);
    Start(PromptMode::kPlayPrompts);
    if (row.failsAtRewind) {
      RunUntil("play l.wav");
      player.unopenable.insert(failing);
    }
    // At most 60 simulated seconds; the loop ends as soon as the run stops its timers.
    for (int i = 0; i < 600 && timers.AnyRunning(); ++i) Step();
    EXPECT_FALSE(timers.AnyRunning());
    EXPECT_EQ(player.GetState(), platform::MediaPlayer::State::kClosed);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The message names the sound that failed.
    EXPECT_TRUE(
        prompts.messages[0].text.contains(QString::fromStdString(failing.filename().string())))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[0].icon, platform::MessageIcon::kError);
    EXPECT_EQ(Events().back(), row.lastEvent);
    // A second hearing happened only in the rewind case.
    EXPECT_EQ(Count("play again"), row.failsAtRewind ? 1 : 0);
  }
}

TEST_F(TestRunTest, MissingFirstRecordingOnlyResetsTheCounter) {
  ShowPaper({{"s", "1", 4000}});
  // The recording of the only item is gone before Start.
  fs::remove(root / "unpack" / "s.wav");
  Start(PromptMode::kPlayPrompts);
  // Start plays nothing, not even the instructions, and starts no timer; it only sets the counter
  // to 0.
  EXPECT_FALSE(timers.AnyRunning());
  EXPECT_TRUE(player.opened.empty());
  EXPECT_EQ(run.GetDisplay().led, 0);
}

// Items whose files have the same names ("dialog.wav", "dialog_q1.txt") are taken from packages
// by the real unpacker, switched to the test and run: every item is heard, shown and answered
// with its own files, in the order of the test.
TEST_F(TestRunTest, ItemsSharingFileNamesEachKeepTheirOwnSoundsAndTexts) {
  // An item: the package (or loose recording) it comes from, its file base, its number of
  // questions and the tag its recording and texts carry.
  struct Source {
    const char* file;  // under root/<paper name>/
    const char* base;
    const char* count;
    const char* tag;
  };
  // A .pkg item is built as a package of its three members. Any other file stands for a loose
  // recording, whose members are written beside it, so "dialog.wav" is the file itself.
  const auto writeItem = [](const fs::path& file, const Source& item) {
    const std::string base = item.base;
    // Each recording and text carries the tag, which the checks below find again.
    const fixtures::Package package{
        {{base + ".wav", std::string("RIFF recording of ") + item.tag},
         {base + "_q" + item.count + ".txt", fixtures::QuestionTextOf(item.tag)},
         {base + "_k.txt", fixtures::AnswerKeyOf(item.tag)}},
        base + ".wav"};
    if (file.extension() == ".pkg") {
      fixtures::BuildItemPackage(file, package);
      return;
    }
    for (const auto& [name, content] : package.members)
      WriteFileBytes(file.parent_path() / name, content);
  };
  const struct {
    const char* name;
    std::vector<Source> items;
    bool reopened;                   // saved as a paper, then opened from it
    std::vector<std::string> heard;  // tags, in the order of the test
  } papers[] = {
      {"same recording and texts",
       {{"a/dialog.pkg", "dialog", "1", "first"}, {"b/dialog.pkg", "dialog", "1", "second"}},
       false,
       {"first", "second"}},
      {"same recording, a short and a long item",
       {{"long/dialog.pkg", "dialog", "2", "long"}, {"short/dialog.pkg", "dialog", "1", "short"}},
       false,
       {"short", "long"}},
      {"loose recording beside a package holding the same name",
       {{"dialog.wav", "dialog", "1", "loose"}, {"other.pkg", "dialog", "1", "packed"}},
       false,
       {"loose", "packed"}},
      {"reopened paper",
       {{"a/dialog.pkg", "dialog", "1", "first"},
        {"b/dialog.pkg", "dialog", "1", "second"},
        {"c/dialog.pkg", "dialog", "1", "third"}},
       true,
       {"first", "second", "third"}},
  };
  for (const auto& paper : papers) {
    SCOPED_TRACE(paper.name);
    // Each paper's sources live under a folder named after the paper.
    const fs::path folder = root / paper.name;
    platform::ScriptedPrompts composerPrompts;
    // Every paper unpacks into the same root/unpack and saves into the same root/user, so items of
    // the same name meet the folders that earlier papers left.
    PackageItemUnpacker unpacker(root / "unpack", common::LinkedPackageLibrary());
    const PaperStore store(root / "user");
    Composer composer(composerPrompts, unpacker, store);
    for (const Source& item : paper.items) {
      writeItem(folder / item.file, item);
      composerPrompts.fileAnswers.push_back(ToText(folder / item.file));
      composer.AddItemThroughDialog();
    }
    // Saving copies the sources into the paper folder, where the three "dialog.pkg" files get
    // names of their own. The sources are removed before reopening, so only those copies are left.
    if (paper.reopened) {
      composerPrompts.textAnswers.push_back(QString("reopened"));
      composer.SavePaper();
      fs::remove_all(folder);
      composer.NewPaper();
      composer.OpenPaper(QString("reopened"));
    }
    ASSERT_EQ(composer.Model().RowCount(), static_cast<int>(paper.items.size()));
    ASSERT_TRUE(composer.SwitchToTest());
    // Saving reports "保存完毕！"; any other message fails the check.
    ASSERT_TRUE(composerPrompts.messages.empty() ||
                composerPrompts.MessageTexts() == std::vector<QString>{"保存完毕！"})
        << composerPrompts.messages.front().text.toStdString();

    // The previews and the answers read the same files as the test.
    std::string previewed, answers;
    for (const QString& line : NumberFiles(QuestionTextFiles(composer.Model().Rows())))
      previewed += line.toStdString() + "\n";
    for (const QString& line :
         NumberFiles(AnswerKeyFiles(composer.Tables(), composer.Model().RowCount())))
      answers += line.toStdString() + "\n";
    std::string expectedPreview, expectedAnswers;
    // The items are expected numbered from 1, each with one question, in the order they are heard.
    for (size_t i = 0; i < paper.heard.size(); ++i) {
      expectedPreview +=
          std::to_string(i + 1) + ".  Question:\nWhat does " + paper.heard[i] + " say?\n\n";
      expectedAnswers += "Key of " + paper.heard[i] + ": A\n\n";
    }
    EXPECT_EQ(previewed, expectedPreview);
    EXPECT_EQ(answers, expectedAnswers);

    // The player's opens and the timeline grow across papers, so only what comes after these marks
    // belongs to this paper.
    const size_t firstOpened = player.opened.size();
    const size_t firstEvent = timeline.size();
    // The test window runs on the tables the composer built.
    run.Show(composer.Tables());
    Start(PromptMode::kNoPrompts);
    RunUntilIdle();
    // The recordings as the player found them, and the question texts as the window showed them.
    const std::string recording = "RIFF recording of ";
    std::vector<std::string> heard, shown;
    for (size_t i = firstOpened; i < player.opened.size(); ++i) {
      // Files under root/data are the prompt sounds.
      if (player.opened[i].parent_path() == root / "data") continue;  // the prompts
      const std::string content = ReadFileBytes(player.opened[i]);
      // The recordings share file names, so they are told apart by content: the tag after the
      // common prefix.
      if (content.starts_with(recording)) heard.push_back(content.substr(recording.size()));
    }
    for (size_t i = firstEvent; i < timeline.size(); ++i) {
      const std::string& event = timeline[i].second;
      // "text " is five characters long; what follows it is the tag shown.
      if (event.starts_with("text ") && event != "text -") shown.push_back(event.substr(5));
    }
    EXPECT_EQ(heard, paper.heard);
    EXPECT_EQ(shown, paper.heard);
    // The run's own prompts showed no message.
    EXPECT_TRUE(prompts.messages.empty());
  }
}

}  // namespace
}  // namespace listentest
