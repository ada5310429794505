// The real clock and random source, and calendar texts.
#include "servers/support/clock.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace server_support {

// Truncates to whole seconds since the Unix epoch, so a reading 1.9 s past a second boundary still
// gives that second.
int64_t SystemClock::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// steady_clock is not moved when the wall clock is set, so two readings can always be subtracted;
// the value alone means nothing.
int64_t SystemMonotonicClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string SystemRandom::Bytes(size_t size) {
  std::string out(size, '\0');
  size_t done = 0;
  // getrandom may fill fewer bytes than asked, so each pass asks only for the rest from offset
  // `done`; an interrupted call is retried, and any other error throws.
  while (done < size) {
    const ssize_t got = getrandom(out.data() + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random generator failed");
    }
    done += static_cast<size_t>(got);
  }
  return out;
}

int32_t RandomPositiveI32(RandomSource& random) {
  for (;;) {
    const std::string bytes = random.Bytes(4);
    uint32_t value = 0;
    // Packs the four bytes big-endian, clears the sign bit so the value fits a positive int32, and
    // draws again on zero; e.g. bytes 80 00 00 00 mask to 0 and are redrawn.
    for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    value &= 0x7fffffffu;
    if (value != 0) return static_cast<int32_t>(value);
  }
}

namespace {

std::string Format(int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  // The longest format here gives 19 characters, inside the 32-byte buffer; `n` excludes the
  // terminating null.
  const size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

std::string LocalDate(int64_t seconds) { return Format(seconds, "%Y-%m-%d"); }
std::string LocalStamp(int64_t seconds) { return Format(seconds, "%Y%m%d%H%M%S"); }
std::string LocalDateTime(int64_t seconds) { return Format(seconds, "%Y-%m-%d %H:%M:%S"); }

}  // namespace server_support
