// The Qt Multimedia player: opening, the end of playback as position == length, rewinding and
// errors. Uses short generated sounds; the end is awaited with QTRY, never with a sleep.
#include "platform/qt/qt_media_player.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A mono 16-bit PCM WAV file of `ms` milliseconds of silence at 8 kHz.
std::string SilentWav(int ms) {
  const uint32_t rate = 8000;
  const uint32_t dataSize = rate * 2 * ms / 1000;
  std::string wav;
  auto put32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xFF); };
  auto put16 = [&wav](uint16_t v) { wav += char(v & 0xFF); wav += char(v >> 8); };
  wav += "RIFF";
  put32(36 + dataSize);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);         // PCM
  put16(1);         // mono
  put32(rate);
  put32(rate * 2);  // bytes per second
  put16(2);         // block align
  put16(16);        // bits per sample
  wav += "data";
  put32(dataSize);
  wav.append(dataSize, '\0');
  return wav;
}

TEST(QtMediaPlayer, MissingFileFailsToOpenAndLeavesThePlayerClosed) {
  TempDir folder;
  QtMediaPlayer player;
  EXPECT_FALSE(player.Open(folder / "nothing.wav"));
  EXPECT_TRUE(player.LastError().contains("nothing.wav"));
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kClosed);
  EXPECT_FALSE(player.HasEnded());
}

TEST(QtMediaPlayer, PlaysToTheEndThenRewindsAndPlaysAgain) {
  TempDir folder;
  WriteFileBytes(folder / "tone.wav", SilentWav(300));
  QtMediaPlayer player;
  QString error;
  player.SetErrorHandler([&error](const QString& message) { error = message; });
  ASSERT_TRUE(player.OpenAndPlay(folder / "tone.wav"));
  EXPECT_FALSE(player.HasEnded());  // the length is not known, or the position is short of it
  QTRY_VERIFY_WITH_TIMEOUT(player.HasEnded() || !error.isEmpty(), 10000);
  if (!error.isEmpty()) GTEST_SKIP() << "no audio output here: " << error.toStdString();
  EXPECT_EQ(player.PositionMs(), player.LengthMs());
  EXPECT_NEAR(static_cast<double>(player.LengthMs()), 300.0, 60.0);
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kStopped);

  player.Rewind();
  EXPECT_FALSE(player.HasEnded());
  EXPECT_EQ(player.PositionMs(), 0);
  player.Play();
  QTRY_VERIFY_WITH_TIMEOUT(player.HasEnded(), 10000);

  player.Close();
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kClosed);
  EXPECT_FALSE(player.HasEnded());
}

TEST(QtMediaPlayer, UndecodableFileIsReportedThroughTheErrorHandler) {
  TempDir folder;
  WriteFileBytes(folder / "broken.wav", std::string(4096, 'x'));
  QtMediaPlayer player;
  QString error;
  player.SetErrorHandler([&error](const QString& message) { error = message; });
  if (player.OpenAndPlay(folder / "broken.wav")) {
    QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 10000);
  }
  EXPECT_EQ(player.GetState(), MediaPlayer::State::kClosed);
  EXPECT_FALSE(player.HasEnded());
}

}  // namespace
}  // namespace platform
