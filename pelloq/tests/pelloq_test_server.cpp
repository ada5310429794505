// Starting and stopping qelda_dbserver for the end-to-end tests.
#include "pelloq/tests/pelloq_test_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

// The current environment is handed to the spawned server unchanged.
extern char** environ;

namespace pelloq::testing {

TestDatabaseServer::TestDatabaseServer(const std::filesystem::path& program,
                                       const std::filesystem::path& folder, int kdfIterations) {
  // The seed is printed so a run's addresses can be reproduced.
  const unsigned seed = std::random_device()();
  std::printf("test server address seed: %u\n", seed);
  std::mt19937 random(seed);
  // A few tries, in case another test holds the address already.
  for (int attempt = 0; attempt < 5 && m_address.empty(); ++attempt) {
    const std::string address = "127." + std::to_string(1 + random() % 254) + "." +
                                std::to_string(random() % 256) + "." +
                                std::to_string(1 + random() % 254);
    // Each attempt gets its own folder, so a failed attempt's database does not carry into the
    // next; only a successful start sets m_address, which ends the loop.
    if (StartOn(program, folder / ("attempt" + std::to_string(attempt)), address, kdfIterations))
      m_address = address;
  }
}

// Stop also runs for a server that never started; it does nothing then.
TestDatabaseServer::~TestDatabaseServer() { Stop(); }

bool TestDatabaseServer::StartOn(const std::filesystem::path& program,
                                 const std::filesystem::path& folder, const std::string& address,
                                 int kdfIterations) {
  // The database and log go into this folder, so it must exist before the server starts.
  std::filesystem::create_directories(folder);
  // The server's standard output arrives through this pipe, which is how the start is confirmed.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    m_failure = "no pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the write end becomes standard output, and the read end is closed there.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  const std::string database = (folder / "library.db").string();
  std::vector<std::string> args{program.string(), "--address",       address,
                                "--database",     database,          "--admin-password",
                                kAdminPassword,   "--demo-password", kDemoPassword};
  // The server's default strength is used by leaving the flag out.
  if (kdfIterations != kServerDefaultKdf) {
    args.push_back("--kdf-iterations");
    args.push_back(std::to_string(kdfIterations));
  }
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive until posix_spawn returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn returns an error number itself rather than setting errno.
  const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its copy of the write end; otherwise read below would never see end of
  // file once the server exits.
  close(pipeEnds[1]);
  m_output = pipeEnds[0];
  if (spawned != 0) {
    // m_pid is reset because a failed spawn leaves it unusable, so Stop only closes the pipe.
    m_pid = -1;
    m_failure = "cannot start " + program.string();
    Stop();
    return false;
  }
  // The server says so on its standard output once it listens; it exits when it cannot.
  std::string said;
  char buffer[256];
  // Reads until the first newline arrives, or until end of file or an error when the server exits.
  while (said.find('\n') == std::string::npos) {
    const ssize_t got = read(m_output, buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  // The first line must announce the very address asked for; anything else counts as a failed
  // start.
  if (said.find("listening on " + address) == std::string::npos) {
    m_failure = "server did not start on " + address + ": " + said;
    Stop();
    return false;
  }
  return true;
}

// Sends SIGTERM and waits to reap the child, then closes the pipe; both fields are reset to -1, so
// calling it again does nothing.
void TestDatabaseServer::Stop() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  if (m_output >= 0) {
    close(m_output);
    m_output = -1;
  }
}

}  // namespace pelloq::testing
