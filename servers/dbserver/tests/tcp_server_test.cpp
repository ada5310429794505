// The server on its socket: framing, malformed and slow clients, many clients at once, stopping.
#include "servers/dbserver/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "servers/dbserver/tests/core_fixture.h"
#include "servers/dbserver/tests/raw_client.h"

namespace dbserver::testing {
namespace {

// A steady clock the test moves by hand; read by the server's network thread.
class FakeMonotonicClock final : public MonotonicClock {
 public:
  int64_t NowMs() override { return m_nowMs; }
  void Advance(int64_t ms) { m_nowMs += ms; }

 private:
  std::atomic<int64_t> m_nowMs{1'000'000};
};

// A change that runs long: it moves the clock on by `runMs` and records that it was made.
class LongChange final : public RequestHandler {
 public:
  LongChange(FakeMonotonicClock& clock, int64_t runMs, std::string reply)
      : m_clock(clock), m_runMs(runMs), m_reply(std::move(reply)) {}
  std::optional<std::string> Handle(int32_t, int32_t, std::string_view, uint32_t) override {
    m_clock.Advance(m_runMs);
    ++commits;
    return m_reply;
  }
  std::atomic<int> commits{0};

 private:
  FakeMonotonicClock& m_clock;
  const int64_t m_runMs;
  const std::string m_reply;
};

class TcpTest : public CoreTest {
 protected:
  // Starts a server on a loopback address of its own, answering with `handler` (the real core by
  // default) and timing with `clock` (the system's by default).
  void StartServer(int ioTimeoutMs = 5000, const std::function<void(NetworkSettings&)>& adjust = {},
                   RequestHandler* handler = nullptr, MonotonicClock* clock = nullptr) {
    const uint32_t seed = std::random_device{}();
    std::cout << "loopback seed " << seed << "\n";
    for (uint32_t attempt = 0; attempt < 5 && !m_server; ++attempt) {
      NetworkSettings settings;
      settings.address = RandomLoopbackAddress(seed + attempt);
      settings.port = kProtocolPort;
      settings.workers = 8;
      settings.ioTimeoutMs = ioTimeoutMs;
      if (adjust) adjust(settings);
      try {
        m_server =
            std::make_unique<TcpServer>(handler != nullptr ? *handler : *m_core, settings, clock);
        m_address = settings.address;
      } catch (const std::system_error& e) {
        std::cout << "cannot bind " << settings.address << ": " << e.what() << "\n";
      }
    }
    ASSERT_TRUE(m_server) << "no free loopback address";
    m_server->Start();
    // Another address of this test's own for clients that must not share the default source.
    m_otherSource = RandomLoopbackAddress(seed + 100);
  }

  std::string Request(RequestCode code, int32_t link = 0, const std::string& body = {},
                      size_t chunk = 0) {
    return Exchange(m_address, kProtocolPort, EncodeFrame(static_cast<int32_t>(code), link, body),
                    chunk);
  }
  // The reply's body after checking its header.
  std::string RequestBody(RequestCode code, int32_t link = 0, const std::string& body = {}) {
    const std::string reply = Request(code, link, body);
    EXPECT_GE(reply.size(), kHeaderSize);
    if (reply.size() < kHeaderSize) return {};
    WireReader header(reply);
    header.I32();
    EXPECT_EQ(header.I32(), static_cast<int32_t>(reply.size())) << "length word";
    return reply.substr(kHeaderSize);
  }

  // Serves with `handler` instead of the real core; it lives as long as the server.
  LongChange& UseHandler(std::unique_ptr<LongChange> handler) {
    m_handler = std::move(handler);
    return *m_handler;
  }

  FakeMonotonicClock m_steadyClock;
  std::unique_ptr<LongChange> m_handler;
  std::string m_address;
  std::string m_otherSource;
  std::unique_ptr<TcpServer> m_server;  // last: stopped before what it uses is gone
};

int32_t FirstWord(const std::string& body) {
  WireReader in(body);
  return in.I32();
}

TEST_F(TcpTest, RepliesAreFramedWithTheirLength) {
  StartServer();
  const std::string reply = Request(RequestCode::kGetLibCount);
  ASSERT_EQ(reply.size(), 16u);
  WireReader in(reply);
  EXPECT_EQ(in.I32(), 38) << "word 0 repeats the request code";
  EXPECT_EQ(in.I32(), 16);
  EXPECT_EQ(in.I32(), 0);
  EXPECT_EQ(in.I32(), 1);

  const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
  const int32_t link = FirstWord(RequestBody(RequestCode::kLogin, 0, login));
  ASSERT_GT(link, 0);
  const std::string sql = "SELECT title FROM materials";
  const std::string query =
      RequestBody(RequestCode::kDoSql, link,
                  Body().I32(link).I32(0).I32(static_cast<int32_t>(sql.size())).Bytes(sql));
  EXPECT_EQ(FirstWord(query), 8);
}

TEST_F(TcpTest, RequestsArrivingInPiecesAreCollected) {
  StartServer();
  const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
  for (const size_t chunk : {1u, 5u, 13u}) {
    SCOPED_TRACE(chunk);
    const std::string reply = Request(RequestCode::kLogin, 0, login, chunk);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_GT(FirstWord(reply.substr(12)), 0);
  }
}

TEST_F(TcpTest, BytesPastTheAnnouncedLengthAreNotPartOfTheRequest) {
  StartServer();
  const std::string login = Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
  const std::string trailing(100, 'x');
  for (const size_t chunk : {0u, 7u}) {
    SCOPED_TRACE(chunk);
    const std::string reply = Exchange(
        m_address, kProtocolPort,
        EncodeFrame(static_cast<int32_t>(RequestCode::kLogin), 0, login) + trailing, chunk);
    ASSERT_EQ(reply.size(), 16u) << "one reply, to the login alone";
    EXPECT_GT(FirstWord(reply.substr(12)), 0);
  }
}

TEST_F(TcpTest, MalformedRequestsCloseTheirConnectionOnly) {
  StartServer();
  const std::string libInfo = EncodeFrame(39, 0, Body().I32(0));
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"nothing", ""},
      {"half a header", libInfo.substr(0, 7)},
      {"length below the header",
       EncodeFrame(39, 0, "").replace(4, 4, std::string("\x05\0\0\0", 4))},
      {"negative length", EncodeFrame(39, 0, "").replace(4, 4, std::string("\xff\xff\xff\xff", 4))},
      {"length over the cap", EncodeFrame(39, 0, "").replace(4, 4, std::string("\0\0\0\x40", 4))},
      {"body shorter than announced", libInfo.substr(0, libInfo.size() - 1)},
      {"body longer than the request has fields", EncodeFrame(39, 0, Body().I32(0).I32(0))},
      {"unknown request code", EncodeFrame(47, 0, "")},
      {"bulk fetch with too many fields", EncodeFrame(64, 0, Body().I32(1).I32(1).I32(1).I32(300))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Exchange(m_address, kProtocolPort, row.bytes), "") << "closed without a reply";
  }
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
  ASSERT_EQ(::send(fd, "\x26\0\0", 3, 0), 3);
  char byte = 0;
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closed the silent connection";
  ::close(fd);
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetLibCount)), 1);
}

TEST_F(TcpTest, ManyClientsAtOnce) {
  StartServer();
  constexpr int kClients = 32;
  constexpr int kRounds = 5;
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      // The administrator: the demo users' own login limits would refuse some of these clients.
      const std::string login =
          Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16);
      const int32_t link =
          FirstWord(Exchange(m_address, kProtocolPort, EncodeFrame(29, 0, login)).substr(12));
      if (link <= 0) return;
      for (int r = 0; r < kRounds; ++r) {
        const std::string sql = "SELECT id, title FROM materials WHERE id > " + std::to_string(r);
        const std::string query = Exchange(
            m_address, kProtocolPort,
            EncodeFrame(31, link,
                        Body().I32(link).I32(0).I32(static_cast<int32_t>(sql.size())).Bytes(sql)));
        if (query.size() != 28 || FirstWord(query.substr(12)) != 8 - r) return;
        const std::string id = query.substr(16, 12);
        const std::string fetch = Exchange(
            m_address, kProtocolPort,
            EncodeFrame(64, link,
                        Body().Bytes(id).I32(1).I32(0).I32(100).I32(65536).I32(0).I32(0).I32(1)));
        if (fetch.size() < 16 || FirstWord(fetch.substr(12)) != 8 - r) return;
        const std::string closed = Exchange(m_address, kProtocolPort, EncodeFrame(37, link, id));
        if (closed.size() != 16 || FirstWord(closed.substr(12)) != 0) return;
      }
      const std::string logout = Exchange(m_address, kProtocolPort, EncodeFrame(30, link, ""));
      if (logout.size() == 16 && FirstWord(logout.substr(12)) == 0) ++good;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(good.load(), kClients);
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetCurLinkNum)), 0);
}

TEST_F(TcpTest, StopEndsWaitingConnections) {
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
  EXPECT_LE(::recv(fd, &byte, 1, 0), 0) << "closed or reset, whether a worker had taken it or not";
  ::close(fd);
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

// The attack: the header, a pause, then a change that takes longer than what was left of the
// request's time. The change was made, so its reply must reach the client.
TEST_F(TcpTest, ChangeOutlastingTheIoTimeoutIsStillAnswered) {
  FakeMonotonicClock& clock = m_steadyClock;
  // Longer than the whole io timeout, whenever the server's clock started counting this connection.
  LongChange& change =
      UseHandler(std::make_unique<LongChange>(clock, /*runMs=*/15000, Body().I32(0)));
  StartServer(/*ioTimeoutMs=*/10000, [](NetworkSettings& s) { s.replyTimeoutMs = 10000; }, &change,
              &clock);
  const std::string request =
      EncodeFrame(static_cast<int32_t>(RequestCode::kAddNewRecord), 7, Body().I32(1));
  const int fd = Connect(m_address, kProtocolPort);
  ASSERT_EQ(::send(fd, request.data(), kHeaderSize, 0), static_cast<ssize_t>(kHeaderSize));
  clock.Advance(6000);  // the client pauses; still within its 10 s to send the request
  ASSERT_EQ(::send(fd, request.data() + kHeaderSize, request.size() - kHeaderSize, 0),
            static_cast<ssize_t>(request.size() - kHeaderSize));
  ::shutdown(fd, SHUT_WR);
  EXPECT_EQ(ReadToEnd(fd),
            EncodeFrame(static_cast<int32_t>(RequestCode::kAddNewRecord), 7, Body().I32(0)))
      << "the reply leaves 21 s after connecting, on its own time";
  ::close(fd);
  EXPECT_EQ(change.commits.load(), 1);
}

TEST_F(TcpTest, RequestArrivingAfterTheIoTimeoutIsCutOffUnrun) {
  FakeMonotonicClock& clock = m_steadyClock;
  LongChange& change = UseHandler(std::make_unique<LongChange>(clock, /*runMs=*/0, Body().I32(0)));
  StartServer(/*ioTimeoutMs=*/10000, {}, &change, &clock);
  const std::string request =
      EncodeFrame(static_cast<int32_t>(RequestCode::kAddNewRecord), 7, Body().I32(1));
  const int fd = Connect(m_address, kProtocolPort);
  ASSERT_EQ(::send(fd, request.data(), kHeaderSize, 0), static_cast<ssize_t>(kHeaderSize));
  // A later connection answered means this one was accepted, and its time counted, before.
  ASSERT_EQ(Exchange(m_address, kProtocolPort, request).size(), kHeaderSize + 4);
  clock.Advance(10001);
  ::send(fd, request.data() + kHeaderSize, request.size() - kHeaderSize, MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  EXPECT_EQ(ReadToEnd(fd), "") << "closed without a reply";
  ::close(fd);
  EXPECT_EQ(change.commits.load(), 1) << "only the later connection's request ran";
}

TEST_F(TcpTest, ClientThatNeverTakesALargeReplyIsReset) {
  // More than the socket buffers hold; the server's clock is the system's here.
  LongChange& answer =
      UseHandler(std::make_unique<LongChange>(m_steadyClock, 0, std::string(24u << 20, 'r')));
  StartServer(/*ioTimeoutMs=*/5000, [](NetworkSettings& s) { s.replyTimeoutMs = 100; }, &answer);
  const int fd = Connect(m_address, kProtocolPort);
  const std::string request = EncodeFrame(static_cast<int32_t>(RequestCode::kGetLibCount), 0, "");
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  pollfd hangUp{fd, 0, 0};  // reports only an error or hang-up: the client reads nothing meanwhile
  ASSERT_EQ(::poll(&hangUp, 1, -1), 1);
  EXPECT_NE(hangUp.revents & (POLLERR | POLLHUP), 0);
  EXPECT_LT(ReadToEnd(fd).size(), (24u << 20) + kHeaderSize);
  ::close(fd);
}

// The attack: clients that connect, send two bytes and wait. They hold no worker, so with more
// of them than workers a normal client is still answered while they are all open.
TEST_F(TcpTest, IdleConnectionsDoNotStallOtherClients) {
  StartServer(/*ioTimeoutMs=*/120000, [](NetworkSettings& s) { s.workers = 2; });
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(Connect(m_address, kProtocolPort, m_otherSource));
    ASSERT_EQ(::send(idle.back(), "\x26\0", 2, 0), 2);
  }
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetLibCount)), 1);
  for (size_t i = 0; i < idle.size(); ++i) {
    EXPECT_TRUE(IsOpen(idle[i])) << "idle connection " << i << " is still waiting for its request";
    ::close(idle[i]);
  }
}

TEST_F(TcpTest, ConnectionsFromOneAddressAreCapped) {
  StartServer(/*ioTimeoutMs=*/120000, [](NetworkSettings& s) { s.maxConnectionsPerPeer = 3; });
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(Connect(m_address, kProtocolPort, m_otherSource));
  const std::string request = EncodeFrame(static_cast<int32_t>(RequestCode::kGetLibCount), 0, "");
  EXPECT_EQ(Exchange(m_address, kProtocolPort, request, 0, m_otherSource), "")
      << "a fourth from that address";
  EXPECT_EQ(FirstWord(RequestBody(RequestCode::kGetLibCount)), 1) << "another address is served";
  for (const int fd : idle) {
    EXPECT_TRUE(IsOpen(fd));
    ::close(fd);
  }
}

}  // namespace
}  // namespace dbserver::testing
