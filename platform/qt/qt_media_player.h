// The media player over Qt Multimedia (QMediaPlayer with a QAudioOutput). Which formats play
// depends on the system's codecs (.wav always, .wma with the GStreamer or FFmpeg plugins).
#pragma once

#include <QObject>

#include <memory>

#include "platform/qt/media_player.h"

class QAudioOutput;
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
  void Rewind() override;
  void Close() override;
  State GetState() const override;
  int64_t PositionMs() const override;
  int64_t LengthMs() const override;
  QString LastError() const override { return m_lastError; }
  void SetErrorHandler(std::function<void(const QString&)> handler) override {
    m_errorHandler = std::move(handler);
  }

 private:
  void Fail(const QString& message);

  QAudioOutput* m_output;
  QMediaPlayer* m_player;
  std::filesystem::path m_file;
  bool m_open = false;
  bool m_paused = false;
  // QMediaPlayer may leave its position short of the duration, or at 0, once the media has
  // played out; the end is taken from its status instead.
  bool m_ended = false;
  bool m_opening = false;
  QString m_lastError;
  std::function<void(const QString&)> m_errorHandler;
};

}  // namespace platform
