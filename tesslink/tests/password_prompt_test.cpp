// The password prompt on a real pseudo-terminal: no echo, a line read whole even across a
// signal, and the terminal's settings given back.
#include "tesslink/cli/password_prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/file_io.h"
#include "platform/core/unique_fd.h"

namespace tesscli {
namespace {

using platform::UniqueFd;

constexpr int kWaitMs = 10000;
// Never in the output: read to its end.
constexpr std::string_view kEverything = "\x01";

// Reads from fd until `wanted` has appeared, or it closes, or kWaitMs pass without a byte.
std::string ReadUntil(int fd, std::string_view wanted) {
  std::string screen;
  while (screen.find(wanted) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kWaitMs) <= 0) break;
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // a terminal gives EIO once its child side is closed
    screen.append(buffer, static_cast<size_t>(got));
  }
  return screen;
}

// Whether the process sleeps in the kernel (as in a blocking read), from /proc/<pid>/stat.
bool IsSleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Whether the terminal echoes: the settings live on its child side, so they are read there.
bool IsEchoOn(int master) {
  const UniqueFd terminal(open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios settings{};
  EXPECT_TRUE(terminal.IsOpen() && tcgetattr(terminal.Get(), &settings) == 0);
  return (settings.c_lflag & ECHO) != 0;
}

// Marks on the terminal that the signal was handled, so the test types only after the read it
// interrupted has returned.
void MarkSignal(int) { [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, "!", 1); }

struct PromptRun {
  std::optional<std::string> password;
  std::string screen;          // what the terminal showed
  bool isEchoOnAfter = false;  // the terminal's echo once the prompt returned
};

// Runs the prompt in a child whose controlling terminal is a new pseudo-terminal, types `typed`
// once the prompt shows (after a signal without SA_RESTART when asked), and collects the result.
PromptRun RunPrompt(const std::string& typed, bool signalFirst) {
  PromptRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  UniqueFd resultRead(pipeFds[0]);
  UniqueFd resultWrite(pipeFds[1]);
  int masterFd = -1;
  const pid_t child = forkpty(&masterFd, nullptr, nullptr, nullptr);
  if (child < 0) {
    ADD_FAILURE() << "forkpty";
    return run;
  }
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = MarkSignal;  // no SA_RESTART: a blocking read fails with EINTR
    sigaction(SIGUSR1, &action, nullptr);
    const std::optional<std::string> got = ReadPasswordFromTerminal("Password: ");
    const std::string reply = got ? "1" + *got : "0";
    platform::WriteAll(resultWrite.Get(), reply);
    _exit(0);
  }
  const UniqueFd master(masterFd);
  resultWrite.Reset();
  run.screen = ReadUntil(master.Get(), "Password: ");
  EXPECT_NE(run.screen.find("Password: "), std::string::npos) << run.screen;
  EXPECT_FALSE(IsEchoOn(master.Get())) << "echo on while the prompt shows";
  if (signalFirst) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!IsSleeping(child) && std::chrono::steady_clock::now() < until) sched_yield();
    kill(child, SIGUSR1);
    run.screen += ReadUntil(master.Get(), "!");
  }
  EXPECT_TRUE(platform::WriteAll(master.Get(), typed));
  const std::string reply = ReadUntil(resultRead.Get(), kEverything);
  kill(child, SIGKILL);  // a prompt still waiting has failed already; it must not hang the test
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  run.screen += ReadUntil(master.Get(), kEverything);
  run.isEchoOnAfter = IsEchoOn(master.Get());
  if (!reply.empty() && reply[0] == '1') run.password = reply.substr(1);
  return run;
}

TEST(PasswordPrompt, ReadsOneLineWithoutEchoAndRestoresTheTerminal) {
  const struct {
    const char* name;
    std::string typed;
    bool signalFirst;
    std::optional<std::string> password;
  } rows[] = {
      {"line", "s3cret\n", false, "s3cret"},
      {"return key", "s3cret\r", false, "s3cret"},
      {"empty line", "\n", false, ""},
      {"signal while waiting", "s3cret\n", true, "s3cret"},
      {"end of input", "\x04", false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PromptRun run = RunPrompt(row.typed, row.signalFirst);
    EXPECT_EQ(run.password, row.password);
    EXPECT_EQ(run.screen.find("s3cret"), std::string::npos) << "echoed: " << run.screen;
    EXPECT_TRUE(run.isEchoOnAfter);
  }
}

}  // namespace
}  // namespace tesscli
