// The material server program run for tests and benchmarks: started on a loopback address of the
// caller's own, its output read on a thread of its own (so the server never blocks on a full
// pipe) up to the line that says where it listens, and the rest handed back once it has stopped.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace materialserver_test {

// 127.0.x.y, different for each test run.
std::string OwnLoopbackAddress();

// Where the server's standard error goes: to a file beside its folder (read with Errors()), or
// into its standard output, in order with it.
enum class ServerErrors { kToFile, kWithOutput };

class MaterialServerProcess {
 public:
  struct Stopped {
    int status = -1;     // the exit code, or 128 + the signal that ended it
    std::string output;  // everything printed after the listening line
  };

  // Starts the program with `arguments`, then "ADDRESS:0" and `folder`, and waits until it says
  // where it listens or ends. Throws when the program cannot be started.
  MaterialServerProcess(const std::string& address, const std::filesystem::path& folder,
                        const std::vector<std::string>& arguments = {},
                        ServerErrors errors = ServerErrors::kToFile);
  // A server still running is killed.
  ~MaterialServerProcess();
  MaterialServerProcess(const MaterialServerProcess&) = delete;
  MaterialServerProcess& operator=(const MaterialServerProcess&) = delete;

  const std::string& Address() const { return m_address; }
  // The port it listens on; 0 when it never said.
  int Port() const { return m_port; }
  // "http://ADDRESS:PORT/"; empty when it never said where it listens.
  std::string BaseUrl() const;
  // What it printed up to and including the listening line (all of it when that never came).
  const std::string& StartOutput() const { return m_startOutput; }
  // Its standard error so far (with ServerErrors::kToFile; empty otherwise).
  std::string Errors() const;
  pid_t Pid() const { return m_pid; }
  // A client for it that waits long for slow replies.
  httplib::Client Client() const;
  // Sends `signal`, waits for the end and returns how it ended and what it printed.
  Stopped Stop(int signal);

 private:
  std::string m_address;
  pid_t m_pid = -1;
  FILE* m_out = nullptr;
  std::filesystem::path m_errFile;
  std::string m_startOutput;
  int m_port = 0;
  std::thread m_reader;
  std::mutex m_mutex;
  std::string m_rest;
};

}  // namespace materialserver_test
