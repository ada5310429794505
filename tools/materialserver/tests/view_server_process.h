// The material server program run for web view tests: started on a loopback address of the
// test's own, its standard output read on a thread of its own (so the server never blocks on a
// full pipe) and handed back whole once it has stopped.
#pragma once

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

class ViewServerProcess {
 public:
  ViewServerProcess(const std::string& address, const std::filesystem::path& folder,
                    const std::vector<std::string>& extra = {});
  ~ViewServerProcess();
  ViewServerProcess(const ViewServerProcess&) = delete;
  ViewServerProcess& operator=(const ViewServerProcess&) = delete;

  int Port() const { return m_port; }
  const std::string& FirstLine() const { return m_firstLine; }
  // Stops the server with SIGTERM and returns everything it printed after its first line.
  std::string StopAndCollect();

 private:
  pid_t m_pid = -1;
  FILE* m_out = nullptr;
  std::string m_firstLine;
  int m_port = 0;
  std::thread m_reader;
  std::mutex m_mutex;
  std::string m_rest;
};

}  // namespace materialserver_test
