// The stand-in database server for end-to-end tests: started on a random loopback address (the
// protocol's port is fixed, so tests running at once must not share an address) with a fresh
// database, stopped when the test ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pelloq::testing {

class TestDatabaseServer {
 public:
  static constexpr const char* kAdminPassword = "adm-t1";
  static constexpr const char* kDemoPassword = "demo-t1";

  // Few key-derivation rounds: the seeded accounts are hashed at start and checked per login.
  static constexpr int kFewKdfIterations = 1000;
  // The server's own default strength, for measuring what a login costs in use.
  static constexpr int kServerDefaultKdf = 0;

  // Starts `program` with its database and log in `folder`, hashing passwords with
  // `kdfIterations` rounds; Address() is empty when it would not start (the reason is in
  // Failure()).
  TestDatabaseServer(const std::filesystem::path& program, const std::filesystem::path& folder,
                     int kdfIterations = kFewKdfIterations);
  ~TestDatabaseServer();
  TestDatabaseServer(const TestDatabaseServer&) = delete;
  TestDatabaseServer& operator=(const TestDatabaseServer&) = delete;

  const std::string& Address() const { return m_address; }
  const std::string& Failure() const { return m_failure; }

 private:
  bool StartOn(const std::filesystem::path& program, const std::filesystem::path& folder,
               const std::string& address, int kdfIterations);
  void Stop();

  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_address;
  std::string m_failure;
};

}  // namespace pelloq::testing
