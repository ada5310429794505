// The stand-in database server (qelda_dbserver) started for a benchmark run: on a random
// loopback address, with a fresh database in a temporary folder, stopped on destruction.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tesslink::bench {

class StandInServer {
 public:
  // Starts the program found beside this one (or named by $QELDA_DBSERVER) and waits until it
  // accepts connections. IsRunning() tells whether that worked; Problem() says why not.
  StandInServer();
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  bool IsRunning() const { return m_pid > 0; }
  const std::string& Problem() const { return m_problem; }
  const std::string& Address() const { return m_address; }
  static constexpr const char* kAdminUser = "admin";
  const std::string& AdminPassword() const { return m_adminPassword; }

 private:
  std::filesystem::path m_folder;
  std::string m_address;
  std::string m_adminPassword = "bench123";
  std::string m_problem;
  pid_t m_pid = -1;
};

}  // namespace tesslink::bench
