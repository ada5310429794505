// Starting and stopping the server program for the web view tests.
#include "tools/materialserver/tests/view_server_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

extern char** environ;

namespace materialserver_test {

// Draws two random numbers, so the address has the form 127.0.x.y with x from 10 to 209 and y from
// 2 to 251. For example, draws of 57 and 3 give 127.0.67.5.
std::string OwnLoopbackAddress() {
  std::random_device seed;
  return "127.0." + std::to_string(10 + seed() % 200) + "." + std::to_string(2 + seed() % 250);
}

ViewServerProcess::ViewServerProcess(const std::string& address,
                                     const std::filesystem::path& folder,
                                     const std::vector<std::string>& extra) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and the child's copy of the read
  // end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> words = {QELDA_MATERIALSERVER_PROGRAM, "--demo-password", "view-test"};
  words.insert(words.end(), extra.begin(), extra.end());
  // The server is given port 0, so the port it really uses is read back from its first line below.
  words.push_back(address + ":0");
  words.push_back(folder.string());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int rc =
      posix_spawn(&m_pid, QELDA_MATERIALSERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed here. Without this, the pipe would never reach end of file
  // after the server exits, and the reader thread would never return.
  close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start the server");
  m_out = fdopen(out[0], "r");
  char line[4096];
  if (fgets(line, sizeof line, m_out)) m_firstLine = line;
  const std::string mark = address + ":";
  const size_t at = m_firstLine.find(mark);
  if (at != std::string::npos) m_port = std::stoi(m_firstLine.substr(at + mark.size()));
  // Drains everything after the first line until end of file, appending under m_mutex, so the
  // server can keep writing while a test runs.
  m_reader = std::thread([this] {
    char text[4096];
    while (fgets(text, sizeof text, m_out)) {
      const std::lock_guard lock(m_mutex);
      m_rest += text;
    }
  });
}

ViewServerProcess::~ViewServerProcess() {
  if (m_pid > 0) {
    // SIGKILL and waitpid end the child, which closes the pipe, so the join below returns. After
    // StopAndCollect, m_pid is -1, so this step is skipped.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_reader.joinable()) m_reader.join();
  if (m_out) fclose(m_out);
}

std::string ViewServerProcess::StopAndCollect() {
  if (m_pid > 0) {
    // SIGTERM lets the server finish and print its shutdown output before the pipe closes.
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  // Joining first means m_rest holds all the output before it is returned.
  if (m_reader.joinable()) m_reader.join();
  const std::lock_guard lock(m_mutex);
  return m_rest;
}

}  // namespace materialserver_test
