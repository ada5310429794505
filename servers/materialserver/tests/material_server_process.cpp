// Starting and stopping the material server program for tests and benchmarks.
#include "servers/materialserver/tests/material_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

#include "testing/temp_dir.h"

// environ is passed to posix_spawn, so the child inherits the test's environment, including
// variables set through ScopedEnv.
extern char** environ;

namespace materialserver_test {

namespace {

// The read timeout, in seconds, given to every client from Client().
constexpr int kClientReadTimeoutSeconds = 90;

// posix_spawn's file actions, released on every path.
class SpawnActions {
 public:
  // The actions are initialised in the constructor and destroyed in the destructor, so they are
  // released even when the server constructor throws. Copying is deleted so that destroy runs only
  // once.
  SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

}  // namespace

// Each part comes from std::random_device: 10 + n % 200 gives 10..209 and 2 + n % 250 gives
// 2..251. Parallel test runs therefore rarely pick the same loopback address.
std::string OwnLoopbackAddress() {
  std::random_device seed;
  return "127.0." + std::to_string(10 + seed() % 200) + "." + std::to_string(2 + seed() % 250);
}

MaterialServerProcess::MaterialServerProcess(const std::string& address,
                                             const std::filesystem::path& folder,
                                             const std::vector<std::string>& arguments,
                                             ServerErrors errors)
    : m_address(address) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except where dup2 installs the write end as
  // its standard output (and standard error).
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.Get(), out[1], STDOUT_FILENO);
  if (errors == ServerErrors::kWithOutput) {
    posix_spawn_file_actions_adddup2(actions.Get(), out[1], STDERR_FILENO);
  } else {
    // With kToFile, standard error goes to "<folder>.stderr" beside the folder, truncated at each
    // start.
    m_errFile = folder.parent_path() / (folder.filename().string() + ".stderr");
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, m_errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<std::string> words = {QELDA_MATERIALSERVER_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // Port 0 lets the system pick a free port; the server's listening line reports which one.
  words.push_back(address + ":0");
  words.push_back(folder.string());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&m_pid, QELDA_MATERIALSERVER_PROGRAM, actions.Get(), nullptr,
                             argv.data(), environ);
  // The parent closes its write end so that fgets sees end of file once the child exits; without
  // this, reads would block even after the child is gone.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    m_pid = -1;
    throw std::runtime_error("cannot start the material server");
  }
  m_out = fdopen(out[0], "r");
  const std::string mark = "listening on http://" + address + ":";
  char line[4096];
  // Output is collected until the mark appears. If the program ends first, fgets returns null and
  // m_port stays 0. Because lines are accumulated, a line split across 4096-byte reads is still
  // found. std::stoi stops at the first non-digit, so "1234/" gives 1234.
  while (fgets(line, sizeof line, m_out) != nullptr) {
    m_startOutput += line;
    const size_t at = m_startOutput.find(mark);
    if (at != std::string::npos) {
      m_port = std::stoi(m_startOutput.substr(at + mark.size()));
      break;
    }
  }
  // After start-up, this thread drains the rest of the output into m_rest under m_mutex, so the
  // child never stalls on a full pipe. It ends at end of file, when the child exits.
  m_reader = std::thread([this] {
    char text[4096];
    while (fgets(text, sizeof text, m_out) != nullptr) {
      const std::lock_guard lock(m_mutex);
      m_rest += text;
    }
  });
}

MaterialServerProcess::~MaterialServerProcess() {
  // A server still running is killed and reaped, so the reader sees end of file and the join below
  // returns.
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_reader.joinable()) m_reader.join();
  if (m_out) fclose(m_out);
}

std::string MaterialServerProcess::BaseUrl() const {
  return m_port == 0 ? std::string() : "http://" + m_address + ":" + std::to_string(m_port) + "/";
}

std::string MaterialServerProcess::Errors() const {
  return m_errFile.empty() ? std::string() : testing_support::ReadFileBytes(m_errFile);
}

httplib::Client MaterialServerProcess::Client() const {
  httplib::Client client(m_address, m_port);
  client.set_read_timeout(kClientReadTimeoutSeconds, 0);
  return client;
}

MaterialServerProcess::Stopped MaterialServerProcess::Stop(int signal) {
  Stopped stopped;
  if (m_pid > 0) {
    kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // Normal exit gives its code; a death by signal gives 128 + the signal, so SIGKILL gives 137.
    stopped.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The join comes after waitpid, so m_rest holds everything the server printed before it is
  // copied.
  if (m_reader.joinable()) m_reader.join();
  const std::lock_guard lock(m_mutex);
  stopped.output = m_rest;
  return stopped;
}

}  // namespace materialserver_test
