// The prompt talks to /dev/tty, not to stdin and stdout, so piped output stays clean.
#include "tesslink/cli/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace tesscli {

std::optional<std::string> ReadPasswordFromTerminal(const char* prompt) {
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return std::nullopt;
  termios saved;
  if (tcgetattr(tty, &saved) != 0) {
    close(tty);
    return std::nullopt;
  }
  termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  silent.c_lflag |= ECHONL;
  [[maybe_unused]] ssize_t ignored = write(tty, prompt, std::strlen(prompt));
  tcsetattr(tty, TCSAFLUSH, &silent);
  std::string password;
  bool isComplete = false;
  char c;
  while (read(tty, &c, 1) == 1) {
    if (c == '\n' || c == '\r') {
      isComplete = true;
      break;
    }
    password.push_back(c);
  }
  tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  if (!isComplete) return std::nullopt;
  return password;
}

}  // namespace tesscli
