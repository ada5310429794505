// The server on its socket: framing, malformed and slow clients, many clients at once, stopping.
#include "tools/dbserver/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <random>
#include <thread>

#include "tools/dbserver/tests/core_fixture.h"
#include "tools/dbserver/tests/raw_client.h"

namespace dbserver::testing {
namespace {

// Each test starts its own server on a loopback address over the fixture's m_core.
class TcpTest : public CoreTest {
 protected:
  // The port is fixed at kProtocolPort, so only the address varies. Up to five addresses are
  // tried, each from seed + attempt. The seed is printed so a failing run's addresses can be
  // chosen again.
  void StartServer(int ioTimeoutMs = 5000) {
    const uint32_t seed = std::random_device{}();
    std::cout << "loopback seed " << seed << "\n";
    for (uint32_t attempt = 0; attempt < 5 && !m_server; ++attempt) {
      NetworkSettings settings;
      settings.address = RandomLoopbackAddress(seed + attempt);
      settings.port = kProtocolPort;
      settings.workers = 8;
      settings.ioTimeoutMs = ioTimeoutMs;
      try {
        m_server = std::make_unique<TcpServer>(*m_core, settings);
        m_address = settings.address;
      } catch (const std::system_error& e) {
        std::cout << "cannot bind " << settings.address << ": " << e.what() << "\n";
      }
    }
    ASSERT_TRUE(m_server) << "no free loopback address";
    m_server->Start();
  }

  // Returns the raw reply, header included. An empty string means the server closed without
  // replying, which the malformed-request test checks for.
  std::string Request(RequestCode code, int32_t link = 0, const std::string& body = {}, size_t chunk = 0) {
    return Exchange(m_address, kProtocolPort, EncodeFrame(static_cast<int32_t>(code), link, body), chunk);
  }
  // The reply's body after checking its header.
  std::string RequestBody(RequestCode code, int32_t link = 0, const std::string& body = {}) {
    const std::string reply = Request(code, link, body);
    EXPECT_GE(reply.size(), kHeaderSize);
    if (reply.size() < kHeaderSize) return {};
    // The first word is skipped; the second must equal the whole reply's size.
    WireReader header(reply);
    header.I32();
    EXPECT_EQ(header.I32(), static_cast<int32_t>(reply.size())) << "length word";
    return reply.substr(kHeaderSize);
  }

  std::string m_address;
  std::unique_ptr<TcpServer> m_server;
};

int32_t FirstWord(const std::string& body) {
  WireReader in(body);
  return in.I32();
}

TEST_F(TcpTest, RepliesAreFramedWithTheirLength) {
  StartServer();
  const std::string reply = Request(RequestCode::kGetLibCount);
  // 16 bytes: the header, with the body starting at byte 12, plus one body word.
  ASSERT_EQ(reply.size(), 16u);
  WireReader in(reply);
  EXPECT_EQ(in.I32(), 38) << "word 0 repeats the request code";
  EXPECT_EQ(in.I32(), 16);
  EXPECT_EQ(in.I32(), 0);
  EXPECT_EQ(in.I32(), 1);

  // Fixed-width text fields of 16, 8 and 16 bytes. A positive first reply word is the link used by
  // later requests.
  const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
  const int32_t link = FirstWord(RequestBody(RequestCode::kLogin, 0, login));
  ASSERT_GT(link, 0);
  const std::string sql = "SELECT title FROM materials";
  const std::string query = RequestBody(RequestCode::kDoSql, link,
                                        Body().I32(link).I32(0).I32(static_cast<int32_t>(sql.size())).Bytes(sql));
  // The fixture's materials table holds 8 rows, so the query reports 8.
  EXPECT_EQ(FirstWord(query), 8);
}

TEST_F(TcpTest, RequestsArrivingInPiecesAreCollected) {
  StartServer();
  const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
  // A chunk of 1 sends byte by byte. Chunks of 5 and 13 split header words and cross the boundary
  // between header and body at byte 12.
  for (const size_t chunk : {1u, 5u, 13u}) {
    SCOPED_TRACE(chunk);
    const std::string reply = Request(RequestCode::kLogin, 0, login, chunk);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_GT(FirstWord(reply.substr(12)), 0);
  }
}

TEST_F(TcpTest, MalformedRequestsCloseTheirConnectionOnly) {
  StartServer();
  // A complete frame with one body word. Several rows below are cut or altered copies of it or of
  // an empty frame, with the length word at offset 4 overwritten.
  const std::string libInfo = EncodeFrame(39, 0, Body().I32(0));
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"nothing", ""},
      {"half a header", libInfo.substr(0, 7)},
      {"length below the header", EncodeFrame(39, 0, "").replace(4, 4, std::string("\x05\0\0\0", 4))},
      {"negative length", EncodeFrame(39, 0, "").replace(4, 4, std::string("\xff\xff\xff\xff", 4))},
      {"length over the cap", EncodeFrame(39, 0, "").replace(4, 4, std::string("\0\0\0\x40", 4))},
      {"body shorter than announced", libInfo.substr(0, libInfo.size() - 1)},
      {"body longer than the request has fields", EncodeFrame(39, 0, Body().I32(0).I32(0))},
      {"unknown request code", EncodeFrame(47, 0, "")},
      {"bulk fetch with too many fields", EncodeFrame(64, 0, Body().I32(1).I32(1).I32(1).I32(300))},
  };
  // Each row uses its own connection, and only that connection is expected to close.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Exchange(m_address, kProtocolPort, row.bytes), "") << "closed without a reply";
  }
  // A valid request afterwards shows the malformed ones left the server running.
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetLibCount)), 1) << "the server goes on";
}

TEST_F(TcpTest, SlowClientsAreCutOff) {
  StartServer(/*ioTimeoutMs=*/150);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(kProtocolPort);
  ::inet_pton(AF_INET, m_address.c_str(), &server.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
  // Three bytes, fewer than a header, then silence. ReadExactly fails at the 150 ms deadline and
  // the closer ends the connection, so recv sees 0.
  ASSERT_EQ(::send(fd, "\x26\0\0", 3, 0), 3);
  char byte = 0;
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closed the silent connection";
  ::close(fd);
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetLibCount)), 1);
}

// 32 clients against 8 workers, each making 5 rounds of query, fetch and close on its own link.
TEST_F(TcpTest, ManyClientsAtOnce) {
  StartServer();
  constexpr int kClients = 32;
  constexpr int kRounds = 5;
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      // The administrator: the demo users' own login limits would refuse some of these clients.
      const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
      const int32_t link = FirstWord(Exchange(m_address, kProtocolPort, EncodeFrame(29, 0, login)).substr(12));
      if (link <= 0) return;
      for (int r = 0; r < kRounds; ++r) {
        const std::string sql = "SELECT id, title FROM materials WHERE id > " + std::to_string(r);
        const std::string query = Exchange(
            m_address, kProtocolPort,
            EncodeFrame(31, link, Body().I32(link).I32(0).I32(static_cast<int32_t>(sql.size())).Bytes(sql)));
        // The query reply is 28 bytes with first body word 8 - r: for r = 0 all 8 materials match
        // id > 0; for r = 4, 4 match.
        if (query.size() != 28 || FirstWord(query.substr(12)) != 8 - r) return;
        // The 12 bytes after the row count are sent back unchanged as the body of the fetch and
        // close requests.
        const std::string id = query.substr(16, 12);
        const std::string fetch = Exchange(
            m_address, kProtocolPort,
            EncodeFrame(64, link, Body().Bytes(id).I32(1).I32(0).I32(100).I32(65536).I32(0).I32(0).I32(1)));
        if (fetch.size() < 16 || FirstWord(fetch.substr(12)) != 8 - r) return;
        const std::string closed = Exchange(m_address, kProtocolPort, EncodeFrame(37, link, id));
        if (closed.size() != 16 || FirstWord(closed.substr(12)) != 0) return;
      }
      const std::string logout = Exchange(m_address, kProtocolPort, EncodeFrame(30, link, ""));
      // good counts only clients that finished every step and logged out with result 0.
      if (logout.size() == 16 && FirstWord(logout.substr(12)) == 0) ++good;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(good.load(), kClients);
  // Once every client has logged out, no link is left.
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetCurLinkNum)), 0);
}

TEST_F(TcpTest, StopEndsWaitingConnections) {
  // With a 60 s timeout only Stop can end the wait on this client.
  StartServer(/*ioTimeoutMs=*/60000);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(kProtocolPort);
  ::inet_pton(AF_INET, m_address.c_str(), &server.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
  ASSERT_EQ(::send(fd, "\x26", 1, 0), 1);
  m_server->Stop();  // returns although the client never finishes its request
  char byte = 0;
  // A worker blocked in WaitFor returns on the eventfd and its closer closes the socket; a
  // connection still queued is closed by Stop itself.
  EXPECT_LE(::recv(fd, &byte, 1, 0), 0) << "closed or reset, whether a worker had taken it or not";
  ::close(fd);
}

}  // namespace
}  // namespace dbserver::testing
