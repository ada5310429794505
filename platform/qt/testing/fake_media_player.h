// Test double for the media player: time does not pass by itself. The test moves the position of
// the playing file with Advance() or FinishPlayback(), and reads back what was played. It behaves
// as the Qt Multimedia player does where the timed test depends on it: a file's length is unknown
// until it has loaded (the first Advance), playback that has ended stays ended until a rewind, and
// a file that cannot be decoded opens fine and fails only once it plays, through the error
// handler.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/media_player.h"

namespace platform {

class FakeMediaPlayer final : public MediaPlayer {
 public:
  static constexpr int64_t kDefaultLengthMs = 2000;

  bool Open(const std::filesystem::path& file) override {
    Close();
    if (unopenable.count(file) != 0) {
      m_lastError = QStringLiteral("cannot open ") + QString::fromStdString(file.string());
      return false;
    }
    m_file = file;
    m_state = State::kStopped;
    m_positionMs = 0;
    m_loaded = false;
    const auto length = lengths.find(file);
    m_lengthMs = length == lengths.end() ? kDefaultLengthMs : length->second;
    opened.push_back(file);
    return true;
  }
  void Play() override {
    if (m_state == State::kClosed || HasEnded()) return;
    m_state = State::kPlaying;
    ++playCalls;
  }
  void Pause() override {
    if (m_state == State::kPlaying) m_state = State::kPaused;
  }
  void Resume() override {
    if (m_state == State::kPaused) m_state = State::kPlaying;
  }
  bool Rewind() override {
    if (m_state == State::kClosed) {
      m_lastError = QStringLiteral("nothing open");
      return false;
    }
    ++rewindCalls;
    if (unopenable.count(m_file) != 0) {
      m_lastError = QStringLiteral("cannot open ") + QString::fromStdString(m_file.string());
      Close();
      return false;
    }
    m_positionMs = 0;
    m_state = State::kStopped;
    return true;
  }
  void Close() override {
    if (m_state == State::kClosed) return;
    m_state = State::kClosed;
    m_positionMs = 0;
    m_loaded = false;
    m_file.clear();
  }
  State GetState() const override { return m_state; }
  int64_t PositionMs() const override { return m_state == State::kClosed ? 0 : m_positionMs; }
  int64_t LengthMs() const override {
    return m_state == State::kClosed || !m_loaded ? kUnknownLength : m_lengthMs;
  }
  QString LastError() const override { return m_lastError; }
  void SetErrorHandler(std::function<void(const QString&)> handler) override {
    m_errorHandler = std::move(handler);
  }

  // Lets time run on by `ms`: the open file has loaded, and a playing one moves on and stops at
  // its end (or fails, when it cannot be decoded).
  void Advance(int64_t ms) {
    if (m_state == State::kClosed) return;
    m_loaded = true;
    if (m_state != State::kPlaying) return;
    if (undecodable.count(m_file) != 0) {
      RaiseError(QStringLiteral("cannot decode ") + QString::fromStdString(m_file.string()));
      return;
    }
    m_positionMs = std::min(m_positionMs + ms, m_lengthMs);
    if (m_positionMs == m_lengthMs) m_state = State::kStopped;
  }
  void FinishPlayback() { Advance(m_lengthMs); }
  // The open file turns out unplayable: the player closes and reports it.
  void RaiseError(const QString& message) {
    Close();
    m_lastError = message;
    if (m_errorHandler) m_errorHandler(message);
  }
  const std::filesystem::path& OpenFile() const { return m_file; }

  std::map<std::filesystem::path, int64_t> lengths;  // per file; kDefaultLengthMs otherwise
  std::set<std::filesystem::path> unopenable;        // Open() and Rewind() fail for these
  std::set<std::filesystem::path> undecodable;       // open, then fail once they play
  std::vector<std::filesystem::path> opened;         // every file opened, in order
  int playCalls = 0;
  int rewindCalls = 0;

 private:
  State m_state = State::kClosed;
  std::filesystem::path m_file;
  int64_t m_positionMs = 0;
  int64_t m_lengthMs = 0;
  bool m_loaded = false;
  QString m_lastError;
  std::function<void(const QString&)> m_errorHandler;
};

}  // namespace platform
