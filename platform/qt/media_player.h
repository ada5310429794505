// The multimedia player: one sound file at a time, played without waiting, with its position and
// length polled by timers. Playback has ended exactly when PositionMs() equals LengthMs(), and only
// once the sound has really been played out: never while a file is still loading, and never
// because of what an earlier file did.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace platform {

class MediaPlayer {
 public:
  enum class State { kClosed, kStopped, kPlaying, kPaused };
  // The length of a file whose length is not known yet (still loading, or nothing open). It never
  // equals a position, so a file that is still loading has not ended.
  static constexpr int64_t kUnknownLength = -1;

  virtual ~MediaPlayer() = default;

  // Opens `file` at position 0, closing whatever was open first. False when the file cannot be
  // opened; LastError() then says why and the player is closed. A file that turns out unplayable
  // only after opening is reported through the error handler.
  virtual bool Open(const std::filesystem::path& file) = 0;
  // Starts playing from the current position without waiting. Nothing happens when closed or
  // when playback has ended (Rewind() first).
  virtual void Play() = 0;
  // Pauses a playing file; Resume() plays on from there. Other states are left alone.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Back to position 0, stopped; Play() then plays the file again from its start. False when the
  // file cannot be opened again; LastError() then says why and the player is closed.
  virtual bool Rewind() = 0;
  // Stops and forgets the open file. Harmless when closed.
  virtual void Close() = 0;

  virtual State GetState() const = 0;
  // Milliseconds from the start; 0 when closed.
  virtual int64_t PositionMs() const = 0;
  // Milliseconds, or kUnknownLength.
  virtual int64_t LengthMs() const = 0;
  virtual QString LastError() const = 0;

  // Called (on the user-interface thread) when the open file cannot be played after all. The
  // player is closed by then.
  virtual void SetErrorHandler(std::function<void(const QString& message)> handler) = 0;

  bool HasEnded() const { return LengthMs() != kUnknownLength && PositionMs() == LengthMs(); }

  // Opens `file` and starts playing it: what the programs call "playing a file".
  bool OpenAndPlay(const std::filesystem::path& file) {
    if (!Open(file)) return false;
    Play();
    return true;
  }
};

}  // namespace platform
