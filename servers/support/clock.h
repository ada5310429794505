// Time and randomness reach the server through these interfaces, so tests drive a fake clock and
// fixed numbers instead of sleeping.
#pragma once

#include <cstdint>
#include <string>

namespace server_support {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970 (UTC).
  virtual int64_t Now() = 0;
};

// Milliseconds from an arbitrary start, never going back: deadlines of connections.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t NowMs() = 0;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // `size` unpredictable bytes (salts, link ids, query tags).
  virtual std::string Bytes(size_t size) = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t Now() override;
};

class SystemMonotonicClock final : public MonotonicClock {
 public:
  int64_t NowMs() override;
};

// Bytes from the operating system's generator.
class SystemRandom final : public RandomSource {
 public:
  std::string Bytes(size_t size) override;
};

// A positive i32 drawn from `random` (link ids and query tags must not be guessable).
int32_t RandomPositiveI32(RandomSource& random);

// Local calendar texts of `seconds`: "YYYY-MM-DD", "YYYYMMDDHHMMSS" and "YYYY-MM-DD HH:MM:SS".
std::string LocalDate(int64_t seconds);
std::string LocalStamp(int64_t seconds);
std::string LocalDateTime(int64_t seconds);

}  // namespace server_support
