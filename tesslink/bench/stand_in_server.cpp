// Starting and stopping the stand-in server for the benchmarks.
#include "tesslink/bench/stand_in_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/user_folders.h"
#include "tesslink/tesslink.h"

// The process environment, copied below so the server inherits it alongside its added variable.
extern char** environ;

namespace tesslink::bench {
namespace {

std::filesystem::path ServerProgram() {
  // A non-empty QELDA_DBSERVER wins; otherwise the program is looked for in this program's own
  // folder.
  if (const char* named = std::getenv("QELDA_DBSERVER"); named != nullptr && *named != '\0') {
    return named;
  }
  return platform::ProgramFolder() / "qelda_dbserver";
}

}  // namespace

StandInServer::StandInServer() {
  const std::filesystem::path program = ServerProgram();
  // m_pid stays -1, so IsRunning is false and Problem carries the reason.
  if (!std::filesystem::exists(program)) {
    m_problem = "no stand-in server at " + program.string() + " (build qelda_dbserver)";
    return;
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> part(1, 254);
  m_address = "127." + std::to_string(part(random)) + "." + std::to_string(part(random)) + "." +
              std::to_string(part(random));
  // The folder name carries this process's id, so runs side by side get separate databases.
  m_folder =
      std::filesystem::temp_directory_path() / ("tesslink-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(m_folder);
  const std::string database = (m_folder / "bench.db").string();

  std::vector<std::string> arguments = {program.string(), m_address, database};
  std::vector<char*> argv;
  // argv points into the strings of arguments, which must stay alive until posix_spawn has used
  // them.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"QELDA_DBSERVER_ADMIN_PASSWORD=" + m_adminPassword};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
    m_pid = -1;
    m_problem = "could not start " + program.string();
    return;
  }
  // A benchmark may wait: poll until the server listens, for at most ten seconds.
  bool hasExited = false;
  for (int attempt = 0; attempt < 200 && !hasExited; ++attempt) {
    // Returning as soon as the server answers keeps m_pid set, which is what marks it running.
    if (Is_QRV_SERVER_Running(m_address.c_str()) != 0) return;
    // WNOHANG reaps a server that has already exited without blocking; then there is nothing left
    // to stop.
    hasExited = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
    if (!hasExited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_problem = hasExited ? "the stand-in server stopped at start"
                        : "the stand-in server did not start listening";
  // A server that is still alive but never answered is stopped and waited for, so no child is left
  // behind.
  if (!hasExited) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  // With m_pid reset the destructor sends no signal, but it still removes the folder.
  m_pid = -1;
}

StandInServer::~StandInServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  std::error_code ignored;
  // remove_all takes an error code here, so a failed removal cannot throw out of the destructor.
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace tesslink::bench
