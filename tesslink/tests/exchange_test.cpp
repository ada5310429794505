// The exchange against a scripted server: framing, segmented replies, and every way a reply can
// be unusable. Time-outs are tested with a short time-out on the internal exchange.
#include "tesslink/exchange.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/unique_fd.h"
#include "tesslink/tests/scripted_server.h"
#include "testing/temp_dir.h"

namespace tesslink {
namespace {

using namespace std::chrono_literals;
using test::Le32;
using test::ReplyBytes;
using test::ReplyHeaderBytes;
using test::ScriptedReply;
using test::ScriptedServer;

// The span views the string's own bytes, so the string must outlive the exchange; kRequest is a
// global for this reason.
std::span<const std::byte> AsBytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

std::string BodyText(const Reply& reply) {
  const auto body = reply.Body();
  return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

// A request as the exports build it: code 14, length 12, link 0.
const std::string kRequest = Le32(14) + Le32(12) + Le32(0);

class ExchangeTest : public ::testing::Test {
 protected:
  // The defaults are a 30-byte body capacity and a 10 s time-out; each call runs a fresh exchange
  // against the fixture's server.
  Reply Run(size_t capacity = 30, std::chrono::milliseconds timeout = 10s) {
    return Exchange(m_server.Host(), AsBytes(kRequest), capacity, timeout);
  }
  ScriptedServer m_server;
};

TEST_F(ExchangeTest, SendsTheRequestAndReturnsTheBody) {
  m_server.SetReplyBody(Le32(42) + "abc");
  const Reply reply = Run();
  ASSERT_TRUE(reply.IsOk()) << reply.Result();
  // Result is the body length: a 4-byte word plus "abc" gives 7.
  EXPECT_EQ(reply.Result(), 7);
  EXPECT_EQ(BodyText(reply), Le32(42) + "abc");
  EXPECT_EQ(m_server.LastRequest(), kRequest);
}

TEST_F(ExchangeTest, CollectsAReplySentInPieces) {
  // The whole reply is a 12-byte header plus a 24-byte body, 36 bytes in all. The cuts at 3, 12
  // and 17 must still reassemble to it.
  const std::string whole = ReplyBytes(Le32(7) + std::string(20, 'x'));
  // Cut inside the header, at its end and inside the body.
  m_server.SetReply(
      {{whole.substr(0, 3), whole.substr(3, 9), whole.substr(12, 5), whole.substr(17)}, false});
  const Reply reply = Run();
  ASSERT_TRUE(reply.IsOk()) << reply.Result();
  EXPECT_EQ(BodyText(reply), whole.substr(12));
}

TEST_F(ExchangeTest, LengthTwelveIsAnEmptyBody) {
  // The announced length counts the 12 header bytes, so 12 means a reply with no body and Result
  // 0.
  m_server.SetReply({{ReplyHeaderBytes(12)}, false});
  const Reply reply = Run();
  EXPECT_TRUE(reply.IsOk());
  EXPECT_FALSE(reply.HasBody());
  EXPECT_EQ(reply.Result(), 0);
}

TEST_F(ExchangeTest, BodyOfExactlyTheCapacityIsAccepted) {
  // The capacity bounds only the body: 30 body bytes with capacity 30 pass, while the 31-byte row
  // below fails.
  m_server.SetReplyBody(std::string(30, 'z'));
  EXPECT_EQ(Run(30).Result(), 30);
}

TEST_F(ExchangeTest, BytesBeyondTheAnnouncedLengthAreNotPartOfTheReply) {
  // Bytes after the announced length are ignored, so the body stays "abcd".
  m_server.SetReply({{ReplyBytes("abcd") + "trailing"}, false});
  const Reply reply = Run();
  EXPECT_EQ(BodyText(reply), "abcd");
}

// The second member of each ScriptedReply decides whether the server keeps the connection open
// after its pieces. Here it is false, so every row ends with the connection closed. Each row must
// give kNoUsableReply, not a partial body.
TEST_F(ExchangeTest, UnusableRepliesEndWithMinus15) {
  const struct {
    const char* name;
    ScriptedReply reply;
  } rows[] = {
      {"nothing, connection closed", {{}, false}},
      {"header cut short", {{ReplyHeaderBytes(20).substr(0, 7)}, false}},
      {"length below 12", {{ReplyHeaderBytes(11) + "x"}, false}},
      {"length zero", {{ReplyHeaderBytes(0)}, false}},
      {"negative length", {{ReplyHeaderBytes(-40) + std::string(40, 'x')}, false}},
      {"one byte over the capacity", {{ReplyBytes(std::string(31, 'x'))}, false}},
      {"huge length", {{ReplyHeaderBytes(0x7fffffff) + "x"}, false}},
      {"closed before the announced length", {{ReplyHeaderBytes(40) + "short"}, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // One server is reused for every row; SCOPED_TRACE names the row that fails.
    m_server.SetReply(row.reply);
    EXPECT_EQ(Run(30).Result(), kNoUsableReply);
  }
}

TEST_F(ExchangeTest, ASilentServerEndsWithMinus15AfterTheTimeOut) {
  // With the connection held open and nothing sent, only the 100 ms time-out ends the wait.
  m_server.SetReply({{}, true});
  EXPECT_EQ(Run(30, 100ms).Result(), kNoUsableReply);
  // A server that stops in the middle of a reply is bounded the same way.
  m_server.SetReply({{ReplyHeaderBytes(30) + "part"}, true});
  EXPECT_EQ(Run(30, 100ms).Result(), kNoUsableReply);
}

// Four threads run 25 exchanges each. All 100 must read the same body, and ConnectionCount of 100
// shows each exchange opens its own connection.
TEST_F(ExchangeTest, CallsFromSeveralThreadsAreIndependent) {
  m_server.SetReplyBody(Le32(9) + "body");
  std::atomic<int> good = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) good += BodyText(Run()) == Le32(9) + "body" ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good, 100);
  EXPECT_EQ(m_server.ConnectionCount(), 100u);
}

TEST(ExchangeFailure, NoServerOrNoAddressEndsWithMinus12) {
  const std::string nobody = test::RandomLoopbackAddress();
  // A missing server, unparsable text, an empty string, an out-of-range octet and a null pointer
  // all give kConnectFailed (-12), never -15.
  for (const char* address :
       {nobody.c_str(), "not an address", "", "300.1.1.1", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(address ? address : "NULL");
    EXPECT_EQ(Exchange(address, AsBytes(kRequest), 30, 5s).Result(), kConnectFailed);
    EXPECT_FALSE(CanConnect(address, 5s));
  }
}

TEST(ExchangeFailure, AConnectionNeverAcceptedEndsWithMinus12AfterTheTimeOut) {
  // A listener with a full accept queue drops further handshakes, so the connection stays under
  // way until the time-out.
  const std::string address = test::RandomLoopbackAddress();
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(ServerPort());
  ASSERT_EQ(inet_pton(AF_INET, address.c_str(), &where.sin_addr), 1);
  const platform::UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(bind(listener.Get(), reinterpret_cast<const sockaddr*>(&where), sizeof where), 0)
      << address;
  // Backlog 0 together with the two queued connections below fills the accept queue, so the
  // exchange's handshake is not completed.
  ASSERT_EQ(listen(listener.Get(), 0), 0);
  std::vector<platform::UniqueFd> queued;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking sockets let each connect return at once instead of waiting for a handshake that
    // may not come.
    queued.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    connect(queued.back().Get(), reinterpret_cast<const sockaddr*>(&where), sizeof where);
  }
  // A connection that never completes gives kConnectFailed after 200 ms, not kNoUsableReply.
  EXPECT_EQ(Exchange(address.c_str(), AsBytes(kRequest), 30, 200ms).Result(), kConnectFailed);
}

TEST(ExchangePort, EnvironmentChoosesThePort) {
  ScriptedServer server(16718);
  server.SetReplyBody(Le32(5));
  {
    testing_support::ScopedEnv port(kServerPortVariable, "16718");
    EXPECT_EQ(ServerPort(), 16718);
    // The body is the single word Le32(5), so Result is its length, 4.
    EXPECT_EQ(Exchange(server.Host(), AsBytes(kRequest), 30, 10s).Result(), 4);
    EXPECT_TRUE(CanConnect(server.Host(), 10s));
  }
  // Empty, zero, above 65535, trailing letters and negative values all fall back to the default
  // port 6718.
  for (const char* bad : {"", "0", "65536", "12ab", "-5"}) {
    testing_support::ScopedEnv port(kServerPortVariable, bad);
    EXPECT_EQ(ServerPort(), 6718) << bad;
  }
}

}  // namespace
}  // namespace tesslink
