// The media player over Qt Multimedia (QMediaPlayer with a QAudioOutput). Which formats play
// depends on the system's codecs (.wav always, .wma with the GStreamer or FFmpeg plugins).
#pragma once

#include <QObject>
#include <QPointer>

#include "platform/qt/media_player.h"

class QMediaPlayer;

namespace platform {

class QtMediaPlayer final : public QObject, public MediaPlayer {
  Q_OBJECT

 public:
  explicit QtMediaPlayer(QObject* parent = nullptr);
  ~QtMediaPlayer() override;

  bool Open(const std::filesystem::path& file) override;
  void Play() override;
  void Pause() override;
  void Resume() override;
  bool Rewind() override;
  void Close() override;
  State GetState() const override;
  int64_t PositionMs() const override;
  int64_t LengthMs() const override;
  QString LastError() const override { return m_lastError; }
  void SetErrorHandler(std::function<void(const QString&)> handler) override {
    m_errorHandler = std::move(handler);
  }

 private:
  // Loads `file` into a new QMediaPlayer, stopped at 0. A backend keeps state from one source to
  // the next (after an end of media it reports the next file as ended at once, and a rewind after
  // the end plays nothing), so every file, and every new hearing of it, gets a player of its own.
  bool Load(const std::filesystem::path& file);
  // Stops the current QMediaPlayer and lets it go; nothing it still reports reaches us.
  void DropPlayer();
  void OnMediaStatus(int status);
  void Fail(const QString& message);

  QPointer<QMediaPlayer> m_player;
  std::filesystem::path m_file;
  bool m_paused = false;
  // Set by the current player's end of media, the one sign that the sound was played out: the
  // position a backend reports may stop short of the duration, or jump back after the end.
  bool m_ended = false;
  // While a file loads, an error is the result of Open() or Rewind(), not a later report.
  bool m_loading = false;
  QString m_lastError;
  std::function<void(const QString&)> m_errorHandler;
};

}  // namespace platform
