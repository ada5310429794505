// The prompt talks to /dev/tty, not to stdin and stdout, so piped output stays clean.
#include "tesslink/cli/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/file_io.h"
#include "platform/core/unique_fd.h"

namespace tesscli {

std::optional<std::string> ReadPasswordFromTerminal(const char* prompt) {
  const platform::UniqueFd tty(open("/dev/tty", O_RDWR | O_CLOEXEC));
  if (!tty.IsOpen()) return std::nullopt;
  termios saved;
  if (tcgetattr(tty.Get(), &saved) != 0) return std::nullopt;
  termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  silent.c_lflag |= ECHONL;
  // Silent before the prompt shows, so nothing typed after it is echoed or flushed away.
  tcsetattr(tty.Get(), TCSAFLUSH, &silent);
  // The prompt is a courtesy: a terminal that refuses it can still take the password.
  platform::WriteAll(tty.Get(), prompt);
  std::string password;
  bool isComplete = false;
  for (;;) {
    char c;
    const ssize_t got = read(tty.Get(), &c, 1);
    // A signal (a resized window, a stop and continue) must not cut the password short.
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) break;
    if (c == '\n' || c == '\r') {
      isComplete = true;
      break;
    }
    password.push_back(c);
  }
  tcsetattr(tty.Get(), TCSAFLUSH, &saved);
  if (!isComplete) return std::nullopt;
  return password;
}

}  // namespace tesscli
