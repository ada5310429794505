// The timed test as a class hears it: the real windows and TestRun, the Qt Multimedia player and
// real time, playing into the null sink of a PulseAudio server started for this test, recorded
// from the sink's monitor with parec. Every sound is a tone of its own pitch, so the recording
// tells which sound was heard when and for how long; the spans are checked against the schedule
// the paper implies.
#include <QLCDNumber>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

#include "listentest/forms/composer_form.h"
#include "listentest/forms/listentest_app.h"
#include "listentest/forms/test_form.h"
#include "listentest/package_item_unpacker.h"
#include "listentest/tests/item_fixtures.h"
#include "platform/qt/qt_media_player.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_media_player.h"
#include "platform/qt/testing/form_driver.h"
#include "platform/qt/testing/pulse_null_sink.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "testing/pcm_wav.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int kRate = 8000;          // samples per second, of the sounds and the recording
constexpr int kWindow = kRate / 50;  // 20 ms analysis windows
constexpr double kWindowSeconds = 0.02;

// One sound of the test: its file, the pitch that identifies it and how long it sounds. A long
// dialogue is framed by silence, so that its two hearings are heard apart.
struct Tone {
  const char* name;
  double hz;
  double seconds;
  double silenceAround = 0;
};
const Tone kSection1Instructions{"section-1 instructions", 400, 1.5};
const Tone kSection1Closing{"section-1 closing", 700, 1.0};
const Tone kSection2Instructions{"section-2 instructions", 1000, 1.5};
const Tone kSection2Closing{"section-2 closing", 1300, 1.0};
const Tone kDing{"ding", 1600, 0.4};
const Tone kShortDialogue{"short dialogue", 1900, 2.0};
const Tone kLongDialogue{"long dialogue", 2200, 2.5, 0.4};
const Tone kOtherShortDialogue{"other short dialogue", 2500, 2.0};
const Tone* const kTones[] = {
    &kSection1Instructions, &kSection1Closing, &kSection2Instructions, &kSection2Closing, &kDing,
    &kShortDialogue,        &kLongDialogue,    &kOtherShortDialogue};

// A mono 16-bit PCM WAV of the tone, faded in and out over 5 ms so that it does not click.
std::string ToneWav(const Tone& tone) {
  const int silence = static_cast<int>(tone.silenceAround * kRate);
  const int sounding = static_cast<int>(tone.seconds * kRate);
  const int fade = kRate / 200;
  std::vector<int16_t> samples(static_cast<size_t>(silence), 0);
  for (int i = 0; i < sounding; ++i) {
    const double envelope = std::min({1.0, double(i) / fade, double(sounding - i) / fade});
    samples.push_back(static_cast<int16_t>(12000 * envelope *
                                           std::sin(2 * std::numbers::pi * tone.hz * i / kRate)));
  }
  samples.insert(samples.end(), static_cast<size_t>(silence), 0);
  return testing_support::MonoPcm16Wav(kRate, samples);
}

// A span of the recording in which one tone sounds.
struct Span {
  const Tone* tone;
  double start;  // seconds from the start of the recording
  double end;
  double Seconds() const { return end - start; }
};

// Power of `hz` in the window (Goertzel).
double PowerAt(const int16_t* samples, int count, double hz) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
  double previous = 0, beforePrevious = 0;
  for (int i = 0; i < count; ++i) {
    const double current = samples[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  return previous * previous + beforePrevious * beforePrevious -
         coefficient * previous * beforePrevious;
}

// Names each 20 ms window of the recording by the tone that fills it (or none: silence, or the
// mix of a change of sound), then joins equal neighbours into spans, across a dropout of up to
// 150 ms (a busy sound server may stall a stream for a moment). Spans shorter than 100 ms
// are the edges of a sound cut off at once, and left out.
std::vector<Span> HeardSpans(const std::string& raw) {
  const auto* samples = reinterpret_cast<const int16_t*>(raw.data());
  const int count = static_cast<int>(raw.size() / 2);
  std::vector<Span> spans;
  for (int at = 0; at + kWindow <= count; at += kWindow) {
    double energy = 0;
    for (int i = 0; i < kWindow; ++i) energy += double(samples[at + i]) * samples[at + i];
    const Tone* heard = nullptr;
    if (energy / kWindow > 200.0 * 200.0) {
      double best = 0;
      for (const Tone* tone : kTones) {
        const double power = PowerAt(samples + at, kWindow, tone->hz);
        if (power > best) {
          best = power;
          heard = tone;
        }
      }
      // A pure tone holds nearly all of the window's energy at its pitch (power / (N/2 * energy)).
      if (best < 0.5 * energy * kWindow / 2) heard = nullptr;
    }
    const double start = at / double(kRate);
    // A busy machine may drop a fifth of a second of the recording; the item's own pauses are a
    // second or more.
    if (heard != nullptr && !spans.empty() && spans.back().tone == heard &&
        start - spans.back().end < 0.3 + kWindowSeconds / 2)
      spans.back().end = start + kWindowSeconds;
    else if (heard != nullptr)
      spans.push_back({heard, start, start + kWindowSeconds});
  }
  std::erase_if(spans, [](const Span& span) { return span.Seconds() < 0.1; });
  return spans;
}

std::string Describe(const std::vector<Span>& spans) {
  std::ostringstream text;
  text.precision(2);
  for (const Span& span : spans)
    text << std::fixed << span.start << "-" << span.end << " s  " << span.tone->name << " ("
         << span.Seconds() << " s)\n";
  return text.str();
}

class HeardTestRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new TempDir;
    s_sink = new platform::PulseNullSink(s_folder->Path());
    if (s_sink->Failure().empty()) s_sink->UseForThisProcess();
  }
  static void TearDownTestSuite() {
    delete s_sink;
    s_sink = nullptr;
    delete s_folder;
    s_folder = nullptr;
  }

  void SetUp() override { QELDA_REQUIRE_SINK(*s_sink); }

  // The prompt sounds in the data folder.
  void WritePromptSounds() {
    fs::create_directories(root / "data");
    WriteFileBytes(root / "data" / "第一节指示语.WAV", ToneWav(kSection1Instructions));
    WriteFileBytes(root / "data" / "第一节结束语.WAV", ToneWav(kSection1Closing));
    WriteFileBytes(root / "data" / "第二节指示语.WAV", ToneWav(kSection2Instructions));
    WriteFileBytes(root / "data" / "第二节结束语.WAV", ToneWav(kSection2Closing));
    WriteFileBytes(root / "data" / "ding.wav", ToneWav(kDing));
    WriteFileBytes(root / "data" / "英语help.html", "<html></html>");
  }

  // The prompt sounds, and a loose recording with its question text and answer key beside it for
  // each item.
  void WritePaperFiles() {
    WritePromptSounds();
    const struct {
      const char* base;
      const char* count;
      const Tone& tone;
    } items[] = {{"short", "1", kShortDialogue}, {"long", "2", kLongDialogue}};
    fs::create_directories(root / "items");
    for (const auto& item : items) {
      const std::string base = item.base;
      WriteFileBytes(root / "items" / (base + ".wav"), ToneWav(item.tone));
      WriteFileBytes(root / "items" / (base + "_q" + item.count + ".txt"),
                     fixtures::QuestionTextOf(base));
      WriteFileBytes(root / "items" / (base + "_k.txt"), fixtures::AnswerKeyOf(base));
    }
  }

  // Takes the items through "添加试题", switches to the test, starts it and records it to its
  // end. The spans heard, less a ding that a closing cuts off at once (what is left of it is not
  // a sound); `trace` tells what was heard and shown.
  std::vector<Span> HearTest(const std::vector<fs::path>& items, std::string& trace) {
    ListenTestApp app(ToolServices{prompts,
                                   clipboard,
                                   shell,
                                   printer,
                                   testPlayer,
                                   previewPlayer,
                                   unpacker,
                                   {root / "unpack", root / "user", root / "data"}});
    app.Start();
    TForm1* const composer = app.Windows().composerForm;
    TForm2* const test = app.Windows().test;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(composer));
    for (const fs::path& item : items) {
      prompts.fileAnswers.push_back(QString::fromStdString(item.string()));
      platform::PressNamed(composer, "addItemButton");
    }
    platform::PressNamed(composer, "switchToTestAction");
    if (!test->isVisible()) {
      ADD_FAILURE() << "no switch to the test: " << prompts.MessageTexts().size() << " messages";
      return {};
    }

    platform::SinkRecorder recorder(*s_sink, root / "heard.raw", kRate);
    if (!recorder.IsRecording()) {
      ADD_FAILURE() << "parec does not record";
      return {};
    }
    // parec connects to the monitor after it has started: the test begins once it records.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.RecordedBytes() >= kRate; }, 10000));
    // The statuses shown, with the seconds of the recording at which they were shown.
    std::vector<std::pair<double, QString>> statuses;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const QString status = platform::LabelText(test, "view");
      if (statuses.empty() || statuses.back().second != status)
        statuses.push_back({recorder.RecordedBytes() / (2.0 * kRate), status});
    });
    watch.start(20);
    platform::PressNamed(test, "startButton");

    // Under a minute of test; the closing has ended when the player says so.
    const bool finished = QTest::qWaitFor(
        [&] {
          return !prompts.messages.empty() ||
                 (platform::LabelText(test, "view") == "答题时间到！" && testPlayer.HasEnded());
        },
        120000);
    // A little of the silence after it, so that the closing is recorded whole.
    const qint64 endBytes = recorder.RecordedBytes();
    // Recording less of it is no failure: the closing itself was waited for above.
    (void)QTest::qWaitFor([&] { return recorder.RecordedBytes() >= endBytes + kRate; }, 5000);
    watch.stop();
    const std::vector<Span> spans = HeardSpans(recorder.Stop());

    std::ostringstream shown;
    for (const auto& [at, status] : statuses) shown << at << " s  " << status.toStdString() << "\n";
    trace = "heard:\n" + Describe(spans) + "shown:\n" + shown.str();
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(finished) << "the test did not finish";

    std::vector<Span> heard;
    for (size_t i = 0; i < spans.size(); ++i) {
      const bool cutOff =
          spans[i].tone == &kDing && i + 1 < spans.size() &&
          (spans[i + 1].tone == &kSection1Closing || spans[i + 1].tone == &kSection2Closing) &&
          spans[i + 1].start - spans[i].end < 0.3;
      if (!cutOff) heard.push_back(spans[i]);
    }
    return heard;
  }

  TempDir root;
  platform::ScriptedPrompts prompts;
  platform::FakeClipboard clipboard;
  platform::FakeShellOpener shell;
  platform::PdfLinePrinter printer{root / "print.pdf"};
  platform::QtMediaPlayer testPlayer;
  platform::FakeMediaPlayer previewPlayer;
  PackageItemUnpacker unpacker{root / "unpack", common::LinkedPackageLibrary()};

  // One server for the whole program: Qt Multimedia keeps to the server it found first.
  static inline TempDir* s_folder = nullptr;
  static inline platform::PulseNullSink* s_sink = nullptr;
};

TEST_F(HeardTestRunTest, EverySoundOfAShortAndALongItemIsHeardInItsOrderAndLength) {
  WritePaperFiles();
  std::string trace;
  const std::vector<Span> heard =
      HearTest({root / "items" / "long.wav", root / "items" / "short.wav"}, trace);
  SCOPED_TRACE(trace);
  ASSERT_FALSE(HasFailure());
  const std::vector<const Tone*> expected = {
      &kSection1Instructions, &kDing, &kShortDialogue, &kSection1Closing,
      &kSection2Instructions, &kDing, &kLongDialogue,  &kLongDialogue,
      &kSection2Closing};
  std::vector<const Tone*> order;
  for (const Span& span : heard) order.push_back(span.tone);
  ASSERT_EQ(order, expected);

  enum {
    kInstructions1,
    kDing1,
    kShort,
    kClosing1,
    kInstructions2,
    kDing2,
    kLong1,
    kLong2,
    kClosing2
  };
  // Every sound is heard whole.
  for (const int i :
       {kInstructions1, kShort, kClosing1, kInstructions2, kLong1, kLong2, kClosing2}) {
    SCOPED_TRACE(heard[i].tone->name);
    EXPECT_NEAR(heard[i].Seconds(), heard[i].tone->seconds, 0.3);
  }
  // The schedule: each sound follows the one before at once, or after its reading or answering
  // time (5 s per question), within a second.
  const struct {
    const char* what;
    double measured;
    double expected;
  } gaps[] = {
      {"ding after the section-1 instructions", heard[kDing1].start - heard[kInstructions1].end, 0},
      {"reading time of the short item", heard[kShort].start - heard[kDing1].start, 5},
      {"answering time of the short item", heard[kClosing1].start - heard[kShort].end, 5},
      {"section-2 instructions after the closing",
       heard[kInstructions2].start - heard[kClosing1].end, 0},
      {"ding after the section-2 instructions", heard[kDing2].start - heard[kInstructions2].end, 0},
      {"reading time of the long item",
       heard[kLong1].start - kLongDialogue.silenceAround - heard[kDing2].start, 10},
      {"second hearing", heard[kLong2].start - heard[kLong1].end, 2 * kLongDialogue.silenceAround},
      {"answering time of the long item",
       heard[kClosing2].start - heard[kLong2].end - kLongDialogue.silenceAround, 10},
  };
  for (const auto& gap : gaps) EXPECT_NEAR(gap.measured, gap.expected, 1.0) << gap.what;
}

// Two item packages whose recordings are both "dialog.wav" (with texts of equal names too): each
// item is heard with its own recording, in the order of the paper.
TEST_F(HeardTestRunTest, ItemsWhoseRecordingsShareANameAreEachHeardWithTheirOwn) {
  WritePromptSounds();
  const struct {
    const char* package;
    const Tone& tone;
  } items[] = {{"a/dialog.pkg", kShortDialogue}, {"b/dialog.pkg", kOtherShortDialogue}};
  std::vector<fs::path> packages;
  for (const auto& item : items) {
    packages.push_back(root / "items" / item.package);
    fixtures::BuildItemPackage(packages.back(),
                               {{{"dialog.wav", ToneWav(item.tone)},
                                 {"dialog_q1.txt", fixtures::QuestionTextOf(item.package)},
                                 {"dialog_k.txt", fixtures::AnswerKeyOf(item.package)}},
                                "dialog.wav"});
  }
  std::string trace;
  const std::vector<Span> heard = HearTest(packages, trace);
  SCOPED_TRACE(trace);
  ASSERT_FALSE(HasFailure());
  std::vector<std::string> order;
  for (const Span& span : heard) order.push_back(span.tone->name);
  ASSERT_EQ(order, (std::vector<std::string>{"section-1 instructions", "ding", "short dialogue",
                                             "ding", "other short dialogue", "section-1 closing"}));
  for (const int i : {2, 4}) EXPECT_NEAR(heard[i].Seconds(), heard[i].tone->seconds, 0.3);
}

}  // namespace
}  // namespace listentest
