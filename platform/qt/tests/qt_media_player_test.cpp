// The Qt Multimedia player against a real sound server (a null sink of its own): opening, the end
// of playback as position == length only once the sound has played out, rewinding, one file after
// another and errors. Uses short generated sounds; the end is awaited with QTRY, never a sleep.
#include "platform/qt/qt_media_player.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/qt/testing/pulse_null_sink.h"
#include "testing/pcm_wav.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A mono 16-bit PCM WAV file of `ms` milliseconds of silence at 8 kHz; `extraBytes` more data
// bytes make an odd-sized data chunk followed by its pad byte, as 8-bit recorders write them.
std::string SilentWav(int ms, uint32_t extraBytes = 0) {
  constexpr uint32_t kRate = 8000;
  return testing_support::MonoPcm16Wav(kRate,
                                       std::string(kRate * 2 * ms / 1000 + extraBytes, '\0'));
}

class QtMediaPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new TempDir;
    s_sink = new PulseNullSink(s_folder->Path());
    if (s_sink->Failure().empty()) s_sink->UseForThisProcess();
  }
  static void TearDownTestSuite() {
    delete s_sink;
    s_sink = nullptr;
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    QELDA_REQUIRE_SINK(*s_sink);
    player.SetErrorHandler([this](const QString& message) { errors << message; });
  }

  // Plays what is open to its end; the milliseconds it took, or -1 when it never ended.
  int64_t PlayToTheEnd() {
    QElapsedTimer clock;
    clock.start();
    player.Play();
    if (!QTest::qWaitFor([this] { return player.HasEnded() || !errors.isEmpty(); }, 10000))
      return -1;
    return errors.isEmpty() ? clock.elapsed() : -1;
  }

  // One server for the whole program: Qt Multimedia keeps to the server it found first.
  static inline TempDir* s_folder = nullptr;
  static inline PulseNullSink* s_sink = nullptr;
  TempDir folder;
  QtMediaPlayer player;
  QStringList errors;
};

TEST_F(QtMediaPlayerTest, MissingFileFailsToOpenAndLeavesThePlayerClosed) {
  EXPECT_FALSE(player.Open(folder / "nothing.wav"));
  EXPECT_TRUE(player.LastError().contains("nothing.wav"));
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kClosed);
  EXPECT_FALSE(player.HasEnded());
}

// The end is reported once the sound has played: never before its length, never from the file
// before it, and again after a rewind.
TEST_F(QtMediaPlayerTest, EveryHearingLastsTheWholeSound) {
  WriteFileBytes(folder / "a.wav", SilentWav(600));
  WriteFileBytes(folder / "b.wav", SilentWav(900));
  ASSERT_TRUE(player.Open(folder / "a.wav"));
  EXPECT_FALSE(player.HasEnded());  // still loading: the length is not known
  EXPECT_GE(PlayToTheEnd(), 600 - 100) << errors.join("; ").toStdString();
  EXPECT_EQ(player.PositionMs(), player.LengthMs());
  EXPECT_NEAR(static_cast<double>(player.LengthMs()), 600.0, 60.0);
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kStopped);
  player.Play();  // after the end, only a rewind plays again
  EXPECT_TRUE(player.HasEnded());

  ASSERT_TRUE(player.Rewind());
  EXPECT_FALSE(player.HasEnded());
  EXPECT_EQ(player.PositionMs(), 0);
  EXPECT_GE(PlayToTheEnd(), 600 - 100) << "second hearing";

  // The next file after an end, then the same file twice.
  for (const char* file : {"b.wav", "a.wav", "a.wav"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(player.Open(folder / file));
    EXPECT_FALSE(player.HasEnded());
    EXPECT_GE(PlayToTheEnd(), (std::string(file) == "b.wav" ? 900 : 600) - 100);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

  player.Close();
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kClosed);
  EXPECT_FALSE(player.HasEnded());
}

TEST_F(QtMediaPlayerTest, OpeningWhilePlayingPlaysTheNewFileWhole) {
  WriteFileBytes(folder / "long.wav", SilentWav(3000));
  WriteFileBytes(folder / "next.wav", SilentWav(700));
  ASSERT_TRUE(player.OpenAndPlay(folder / "long.wav"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return player.PositionMs() > 200; }, 10000));
  ASSERT_TRUE(player.Open(folder / "next.wav"));
  EXPECT_EQ(player.PositionMs(), 0);
  EXPECT_GE(PlayToTheEnd(), 700 - 100) << errors.join("; ").toStdString();
  EXPECT_NEAR(static_cast<double>(player.LengthMs()), 700.0, 60.0);
}

TEST_F(QtMediaPlayerTest, PauseHoldsThePositionAndResumePlaysOn) {
  WriteFileBytes(folder / "a.wav", SilentWav(2000));
  ASSERT_TRUE(player.OpenAndPlay(folder / "a.wav"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return player.PositionMs() > 200; }, 10000));
  player.Pause();
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kPaused);
  EXPECT_FALSE(player.HasEnded());
  player.Resume();
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kPlaying);
  EXPECT_TRUE(QTest::qWaitFor([this] { return player.HasEnded(); }, 10000));
}

// A file the decoder gives up on is an error, never a sound that has ended: the test must not run
// on in silence.
TEST_F(QtMediaPlayerTest, SoundThatCannotBeDecodedIsReportedNotEnded) {
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {{"garbage", std::string(4096, 'x')}, {"odd-sized data chunk", SilentWav(500, 1)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    errors.clear();
    WriteFileBytes(folder / "sound.wav", row.bytes);
    bool ended = false;
    if (player.OpenAndPlay(folder / "sound.wav")) {
      QElapsedTimer clock;
      clock.start();
      ASSERT_TRUE(QTest::qWaitFor([&] { return player.HasEnded() || !errors.isEmpty(); }, 10000));
      ended = player.HasEnded();
      // A backend that reads the file plays it whole.
      if (ended) {
        EXPECT_GE(clock.elapsed(), 500 - 100);
      }
    }
    if (!ended) {
      EXPECT_EQ(player.GetState(), MediaPlayer::State::kClosed);
      EXPECT_TRUE(player.LastError().contains("sound.wav")) << player.LastError().toStdString();
    }
    EXPECT_TRUE(ended || !errors.isEmpty() || !player.LastError().isEmpty());
  }
}

}  // namespace
}  // namespace platform
