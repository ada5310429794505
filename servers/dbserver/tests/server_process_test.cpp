// The program itself: started with an address and a database file, seeded once, stopped by signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <random>

#include "servers/dbserver/tests/core_fixture.h"
#include "servers/dbserver/tests/raw_client.h"
#include "testing/temp_dir.h"

// Passed to posix_spawn, so the server inherits the test's environment.
extern char** environ;

namespace dbserver::testing {
namespace {

// A running qelda_dbserver; killed if the test ends early.
class ServerProcess {
 public:
  // The child's standard output goes to the pipe's write end. The parent closes its copy, so fgets
  // reaches end of file once the child exits.
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv[0] is the program path. The pointers refer to `args`, which outlives the posix_spawn
    // call.
    args.insert(args.begin(), QELDA_DBSERVER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc =
        posix_spawn(&m_pid, QELDA_DBSERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start the server");
    m_out = ::fdopen(out[0], "r");
  }
  // A server still running is killed and reaped; after Stop, `m_pid` is -1 and nothing is sent.
  ~ServerProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out) std::fclose(m_out);
  }
  // The next line of standard output ("" at its end).
  std::string ReadLine() {
    char line[1024];
    // fgets returns null at end of file, giving "". A line over 1023 bytes is returned in pieces.
    return std::fgets(line, sizeof line, m_out) ? std::string(line) : std::string();
  }
  // Sends `signal` and returns the exit status.
  int Stop(int signal) {
    ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    // An exit gives its status; a death by signal gives 128 plus the signal, so SIGKILL gives 137.
    // Stop(0) only checks that the process exists, then waits for it to exit by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t m_pid = -1;
  FILE* m_out = nullptr;
};

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() : m_logs(m_dir / "logs") {
    // The seed is printed so a failing run's addresses can be recreated.
    m_seed = std::random_device{}();
    std::cout << "loopback seed " << m_seed << "\n";
    m_address = RandomLoopbackAddress(m_seed);
  }
  // Starts the server, on another address when this one is taken; the listening line or "".
  std::unique_ptr<ServerProcess> Start(std::string& ready) {
    // Tries the addresses from seeds seed through seed + 4. An empty first line means the server
    // ended without listening, so it is reaped and the next address is tried.
    for (uint32_t attempt = 1; attempt <= 5; ++attempt) {
      auto server = std::make_unique<ServerProcess>(Args());
      ready = server->ReadLine();
      if (!ready.empty()) return server;
      server->Stop(0);
      m_address = RandomLoopbackAddress(m_seed + attempt);
    }
    return nullptr;
  }
  // Ten KDF iterations keep password hashing quick in tests.
  std::vector<std::string> Args() const {
    return {m_address,          (m_dir / "library.db").string(),
            "--log-dir",        m_logs.string(),
            "--admin-password", "adm1n",
            "--kdf-iterations", "10"};
  }
  // Reads the first body word after the 12-byte header. It returns INT32_MIN when the reply is too
  // short to hold one, as when the server closes without answering.
  int32_t Word(int32_t code, int32_t link, const std::string& body) {
    const std::string reply = Exchange(m_address, kProtocolPort, EncodeFrame(code, link, body));
    if (reply.size() < 16) return INT32_MIN;
    WireReader in(std::string_view(reply).substr(12));
    return in.I32();
  }
  int32_t Login(std::string_view name, std::string_view password) {
    // The login body is fixed-width: name in 16 bytes, password in 8, address in 16.
    return Word(29, 0, Body().Text(name, 16).Text(password, 8).Text("127.0.0.1", 16));
  }

  testing_support::TempDir m_dir;
  std::filesystem::path m_logs;
  uint32_t m_seed = 0;
  std::string m_address;
};

TEST_F(ProcessTest, ServesStopsOnSignalAndKeepsItsData) {
  {
    // The braces end the first server before the second one starts on the same database.
    std::string ready;
    std::unique_ptr<ServerProcess> started = Start(ready);
    ASSERT_TRUE(started);
    ServerProcess& server = *started;
    ASSERT_NE(ready.find("listening on " + m_address + ":6718"), std::string::npos) << ready;
    // --admin-password was given, so the demo default must be refused.
    EXPECT_EQ(Login("admin", "admin123"), kWrongPassword) << "the demo default is not used";
    const int32_t link = Login("admin", "adm1n");
    ASSERT_GT(link, 0);
    const std::string sql = "INSERT INTO materials(title) VALUES('kept')";
    EXPECT_EQ(
        Word(31, link, Body().I32(link).I32(0).I32(static_cast<int32_t>(sql.size())).Bytes(sql)),
        1);
    // An exit status of 0 means SIGTERM led to a normal shutdown rather than death by signal.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(m_logs / "dbserver.log"));
  ServerProcess again(Args());
  ASSERT_NE(again.ReadLine().find("listening"), std::string::npos);
  EXPECT_EQ(Word(1007, 0, ""), 5) << "seeded once";
  EXPECT_EQ(Word(39, 0, Body().I32(0)), 0);
  const std::string info = Exchange(m_address, kProtocolPort, EncodeFrame(39, 0, Body().I32(0)));
  // Skips the 12-byte header and the 4-byte reply word, then reads the word 948 bytes into the
  // returned record.
  WireReader recNum(std::string_view(info).substr(12 + 4 + 948, 4));
  EXPECT_EQ(recNum.I32(), 9) << "the added record is still there";
  EXPECT_EQ(again.Stop(SIGINT), 0);
}

TEST_F(ProcessTest, BadCommandLinesExitWithUsage) {
  // Each of these must end with no listening line and exit status 2.
  const std::vector<std::vector<std::string>> rows = {
      {},
      {m_address},
      {m_address, "x.db", "extra"},
      {m_address, "x.db", "--admin-password", "longer-than-8"},
      {m_address, "x.db", "--trusted-peers", "nonsense"},
      {m_address, "x.db", "--workers", "0"},
      {m_address, "x.db", "--port"},
  };
  for (const auto& args : rows) {
    ServerProcess server(args);
    EXPECT_EQ(server.ReadLine(), "");
    EXPECT_EQ(server.Stop(0), 2);
  }
  // The options parse, but the address cannot be bound, so the exit status is 1 rather than 2.
  ServerProcess busy({"not-an-address", (m_dir / "y.db").string(), "--log-dir", m_logs.string(),
                      "--kdf-iterations", "10"});
  EXPECT_EQ(busy.ReadLine(), "");
  EXPECT_EQ(busy.Stop(0), 1) << "cannot bind";
}

}  // namespace
}  // namespace dbserver::testing
