// The media player over Qt Multimedia.
#include "platform/qt/qt_media_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <system_error>

namespace platform {

QtMediaPlayer::QtMediaPlayer(QObject* parent)
    : QObject(parent), m_output(new QAudioOutput(this)), m_player(new QMediaPlayer(this)) {
  m_player->setAudioOutput(m_output);
  connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (m_open && status == QMediaPlayer::EndOfMedia) m_ended = true;
          });
  connect(m_player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error error, const QString& text) {
            if (m_open && error != QMediaPlayer::NoError)
              Fail(QStringLiteral("无法播放文件 %1：%2")
                       .arg(QString::fromStdString(m_file.string()), text));
          });
}

QtMediaPlayer::~QtMediaPlayer() {
  m_open = false;
  m_player->stop();
}

bool QtMediaPlayer::Open(const std::filesystem::path& file) {
  Close();
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    m_lastError = QStringLiteral("无法打开媒体文件 %1：文件不存在")
                      .arg(QString::fromStdString(file.string()));
    return false;
  }
  m_file = file;
  m_open = true;
  m_lastError.clear();
  // An error found while the source is set is this call's result, not a later report.
  m_opening = true;
  m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  m_opening = false;
  return m_open;
}

void QtMediaPlayer::Play() {
  if (!m_open || m_ended) return;
  m_paused = false;
  m_player->play();
}

void QtMediaPlayer::Pause() {
  if (GetState() != State::kPlaying) return;
  m_player->pause();
  m_paused = true;
}

void QtMediaPlayer::Resume() {
  if (GetState() != State::kPaused) return;
  m_paused = false;
  m_player->play();
}

void QtMediaPlayer::Rewind() {
  if (!m_open) return;
  m_player->stop();
  m_player->setPosition(0);
  m_ended = false;
  m_paused = false;
}

void QtMediaPlayer::Close() {
  if (!m_open) return;
  m_open = false;
  m_ended = false;
  m_paused = false;
  m_player->stop();
  m_player->setSource(QUrl());
  m_file.clear();
}

MediaPlayer::State QtMediaPlayer::GetState() const {
  if (!m_open) return State::kClosed;
  if (m_paused) return State::kPaused;
  if (!HasEnded() && m_player->playbackState() == QMediaPlayer::PlayingState)
    return State::kPlaying;
  return State::kStopped;
}

int64_t QtMediaPlayer::PositionMs() const {
  if (!m_open) return 0;
  if (m_ended) return LengthMs();
  return m_player->position();
}

int64_t QtMediaPlayer::LengthMs() const {
  if (!m_open) return kUnknownLength;
  const int64_t duration = m_player->duration();
  if (m_ended) return duration > 0 ? duration : 0;
  return duration > 0 ? duration : kUnknownLength;
}

void QtMediaPlayer::Fail(const QString& message) {
  Close();
  m_lastError = message;
  if (m_errorHandler && !m_opening) m_errorHandler(message);
}

}  // namespace platform
