// The media player over Qt Multimedia.
#include "platform/qt/qt_media_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>

#include <system_error>

namespace platform {
namespace {

QString FileText(const std::filesystem::path& file) {
  return QString::fromStdString(file.string());
}

}  // namespace

QtMediaPlayer::QtMediaPlayer(QObject* parent) : QObject(parent) {}

QtMediaPlayer::~QtMediaPlayer() {
  if (!m_player) return;
  m_player->disconnect(this);
  m_player->stop();
}

bool QtMediaPlayer::Open(const std::filesystem::path& file) {
  Close();
  return Load(file);
}

bool QtMediaPlayer::Load(const std::filesystem::path& file) {
  DropPlayer();
  m_file.clear();
  m_ended = false;
  m_paused = false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    m_lastError = QStringLiteral("无法打开媒体文件 %1：文件不存在").arg(FileText(file));
    return false;
  }
  // Without an output the backends either play into nothing or never start: a silent test.
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    m_lastError = QStringLiteral("无法播放 %1：没有可用的声音输出设备").arg(FileText(file));
    return false;
  }
  auto* player = new QMediaPlayer(this);
  player->setAudioOutput(new QAudioOutput(player));
  m_player = player;
  m_file = file;
  m_lastError.clear();
  connect(player, &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) { OnMediaStatus(status); });
  connect(player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error code, const QString& text) {
            if (code != QMediaPlayer::NoError)
              Fail(QStringLiteral("无法播放文件 %1：%2").arg(FileText(m_file), text));
          });
  m_loading = true;
  player->setSource(QUrl::fromLocalFile(FileText(file)));
  m_loading = false;
  return m_player != nullptr;
}

void QtMediaPlayer::OnMediaStatus(int status) {
  if (!m_player) return;
  if (status == QMediaPlayer::InvalidMedia) {
    Fail(QStringLiteral("无法播放文件 %1：不是可以播放的声音文件").arg(FileText(m_file)));
    return;
  }
  if (status != QMediaPlayer::EndOfMedia) return;
  // A file the decoder gives up on ends at once without ever having a length; that is a sound
  // that was not heard, not one that finished.
  if (m_player->duration() <= 0) {
    Fail(QStringLiteral("无法播放文件 %1：文件中没有可以播放的声音").arg(FileText(m_file)));
    return;
  }
  m_ended = true;
  m_paused = false;
}

void QtMediaPlayer::Play() {
  if (!m_player || m_ended) return;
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

bool QtMediaPlayer::Rewind() {
  if (!m_player) {
    m_lastError = QStringLiteral("没有打开的媒体文件");
    return false;
  }
  const std::filesystem::path file = m_file;
  return Load(file);
}

void QtMediaPlayer::Close() {
  DropPlayer();
  m_file.clear();
  m_ended = false;
  m_paused = false;
}

void QtMediaPlayer::DropPlayer() {
  if (!m_player) return;
  QMediaPlayer* const player = m_player;
  m_player = nullptr;
  player->disconnect(this);
  player->stop();
  // Later: this may run inside one of the player's own signals.
  player->deleteLater();
}

MediaPlayer::State QtMediaPlayer::GetState() const {
  if (!m_player) return State::kClosed;
  if (m_paused) return State::kPaused;
  if (!m_ended && m_player->playbackState() == QMediaPlayer::PlayingState) return State::kPlaying;
  return State::kStopped;
}

int64_t QtMediaPlayer::PositionMs() const {
  if (!m_player) return 0;
  const int64_t length = LengthMs();
  if (m_ended) return length;
  const int64_t position = std::max<int64_t>(m_player->position(), 0);
  // Only the end of media ends playback; a position that reaches the length early does not.
  return length == kUnknownLength ? position : std::min(position, length - 1);
}

int64_t QtMediaPlayer::LengthMs() const {
  if (!m_player) return kUnknownLength;
  const int64_t duration = m_player->duration();
  return duration > 0 ? duration : kUnknownLength;
}

void QtMediaPlayer::Fail(const QString& message) {
  Close();
  m_lastError = message;
  if (m_errorHandler && !m_loading) m_errorHandler(message);
}

}  // namespace platform
