// The program against clients that never finish: endless lines and bodies leave its memory small,
// and a thousand idle or slow connections from other addresses do not keep a normal request
// from being answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "servers/materialserver/http/tests/raw_http_client.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "testing/temp_dir.h"

namespace {

using materialserver_test::MaterialServerProcess;
using materialserver_test::OwnLoopbackAddress;
using materialserver_test::RawConnection;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A field of /proc/PID/status in KiB ("VmHWM" is the most the process ever held), 0 when missing.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return 0;
}

class HostileClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A thousand connections need more descriptors than the usual 1024, here and in the server.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);
    m_server = std::make_unique<MaterialServerProcess>(
        m_address, m_temp / "server", std::vector<std::string>{"--demo-password", "demo-pw"});
    ASSERT_GT(m_server->Port(), 0) << m_server->StartOutput() << m_server->Errors();
  }
  RawConnection Connect(const std::string& from = "") {
    return RawConnection(m_address, m_server->Port(), from);
  }
  std::string GetHome(RawConnection& client) {
    if (!client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) return "(not sent)";
    return client.ReadReply();
  }

  testing_support::TempDir m_temp;
  std::string m_address = OwnLoopbackAddress();
  std::unique_ptr<MaterialServerProcess> m_server;
};

TEST_F(HostileClientsTest, EndlessRequestPartsAreRefusedAndClosedWhileMemoryStaysSmall) {
  RawConnection first = Connect();
  ASSERT_THAT(GetHome(first), StartsWith("HTTP/1.1 200"));
  const long before = StatusKb(m_server->Pid(), "VmHWM");
  ASSERT_GT(before, 0);

  const std::string post = "POST /demo/login.asp HTTP/1.1\r\nHost: x\r\n";
  const std::string chunk = "1000\r\n" + std::string(4096, 'c') + "\r\n";
  const struct {
    const char* name;
    std::string head;
    std::string again;  // sent over and over, 64 MiB in all unless the server stops taking it
    int status;
  } rows[] = {
      {"request line", "GET /", std::string(65536, 'a'), 414},
      {"one header line", "GET / HTTP/1.1\r\nX-Endless: ", std::string(65536, 'h'), 431},
      {"header lines", "GET / HTTP/1.1\r\n", "X-More: " + std::string(90, 'h') + "\r\n", 431},
      {"chunked body", post + "Transfer-Encoding: chunked\r\n\r\n", chunk, 413},
      {"body without length", post + "\r\n", std::string(65536, 'b'), 411},
      {"body of a huge length", post + "Content-Length: 67108864\r\n\r\n", std::string(65536, 'b'),
       413},
  };
  constexpr size_t kEndless = 64u << 20;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RawConnection client = Connect();
    ASSERT_TRUE(client.IsOpen());
    bool taken = client.Send(row.head);
    for (size_t sent = row.head.size(); taken && sent < kEndless; sent += row.again.size())
      taken = client.Send(row.again);
    const std::string reply = client.ReadToClose(60000);
    EXPECT_THAT(reply, StartsWith("HTTP/1.1 " + std::to_string(row.status) + " "));
    EXPECT_THAT(reply, HasSubstr("Connection: close\r\n"));
    EXPECT_TRUE(client.Closed());
    // Measured after each row: a reply with no bound first would show in the last row only.
    EXPECT_LT(StatusKb(m_server->Pid(), "VmHWM") - before, 32 * 1024)
        << "VmRSS now " << StatusKb(m_server->Pid(), "VmRSS") << " KiB";
  }
  RawConnection after = Connect();
  EXPECT_THAT(GetHome(after), StartsWith("HTTP/1.1 200"));
  const std::string log = m_server->Stop(SIGTERM).output;
  EXPECT_THAT(log, HasSubstr("refused 414 127."));
  EXPECT_THAT(log, HasSubstr("refused 411 127."));
}

TEST_F(HostileClientsTest, NormalRequestIsAnsweredWhileAThousandConnectionsIdleOrTrickle) {
  // 25 other addresses with 40 connections each, under the 64 one address may hold.
  std::vector<RawConnection> idle, slow;
  for (int i = 0; i < 1000; ++i) {
    const std::string from = "127.250." + std::to_string(1 + i / 40) + ".1";
    RawConnection client = Connect(from);
    ASSERT_TRUE(client.IsOpen()) << "connection " << i << " from " << from;
    switch (i % 3) {
      case 0:
        idle.push_back(std::move(client));
        break;
      case 1:
        ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nX-Slow: "));
        slow.push_back(std::move(client));
        break;
      default:
        ASSERT_TRUE(client.Send("POST /demo/login.asp HTTP/1.1\r\nContent-Length: 60000\r\n\r\n"));
        slow.push_back(std::move(client));
        break;
    }
  }
  RawConnection normal = Connect();
  ASSERT_TRUE(normal.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  // While waiting, the slow ones send a byte now and then, as such clients do.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!normal.WaitReadable(500) && std::chrono::steady_clock::now() < giveUp)
    for (RawConnection& client : slow) client.Send("s");
  const std::string reply = normal.ReadReply(1000);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(reply, HasSubstr("素材库服务器"));
}

TEST_F(HostileClientsTest, OneAddressCannotTakeMoreThanItsShareOfConnections) {
  const std::string from = OwnLoopbackAddress();
  std::vector<RawConnection> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(Connect(from));
    ASSERT_THAT(GetHome(held.back()), StartsWith("HTTP/1.1 200")) << "connection " << i;
  }
  RawConnection refused = Connect(from);
  EXPECT_THAT(refused.ReadToClose(), StartsWith("HTTP/1.1 503 Service Unavailable"));
  RawConnection other = Connect();
  EXPECT_THAT(GetHome(other), StartsWith("HTTP/1.1 200"));
}

}  // namespace
