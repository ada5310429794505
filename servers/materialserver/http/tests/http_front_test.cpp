// The network front in-process with short deadlines and small caps: keep-alive, requests sent
// back to back, the interim reply, the whole-request deadline, the idle bound and the caps.
#include "servers/materialserver/http/http_front.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "servers/materialserver/http/tests/raw_http_client.h"

namespace materialserver {
namespace {

using materialserver_test::RawConnection;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every test serves on loopback port 0 and reaches the port through Port(). Peers are told apart
// by the `from` address given to RawConnection.
constexpr const char* kAddress = "127.0.0.1";

// Answers each request with the request as the worker got it.
class EchoFront {
 public:
  // The default settings apply unless a test passes shorter deadlines or smaller caps. A failed
  // Start is recorded as a test failure without stopping the constructor.
  explicit EchoFront(HttpFrontSettings settings = {})
      : m_front(
            [](const std::string& request, HttpExchange& exchange, bool) {
              // The body is the request as the front handed it to the worker, so the tests see the
              // reader's rewriting: a chunked body arrives with a Content-Length, and a bodiless
              // request with Content-Length: 0.
              const std::string reply =
                  "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(request.size()) +
                  "\r\n\r\n" + request;
              return exchange.Write(reply.data(), reply.size());
            },
            settings) {
    std::string error;
    EXPECT_TRUE(m_front.Start(kAddress, 0, error)) << error;
  }
  RawConnection Connect(const std::string& from = "") {
    return RawConnection(kAddress, m_front.Port(), from);
  }

 private:
  HttpFront m_front;
};

// Builds the reply the handler sends. For "GET /3 HTTP/1.1\r\nContent-Length: 0\r\n\r\n" the size
// is 17 + 19 + 2 = 38 bytes, so the header reads Content-Length: 38.
std::string Echoed(const std::string& request) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(request.size()) + "\r\n\r\n" +
         request;
}

TEST(HttpFront, AConnectionCarriesRequestsOneAfterAnotherAndBackToBack) {
  EchoFront front;
  RawConnection client = front.Connect();
  ASSERT_TRUE(client.IsOpen());
  // Both requests go in one send, the second one chunked. They must be answered in order, and the
  // chunks "3\r\nabc" come back as Content-Length: 3.
  ASSERT_TRUE(
      client.Send("GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "3\r\nabc\r\n0\r\n\r\n"));
  EXPECT_EQ(client.ReadReply(), Echoed("GET /1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(client.ReadReply(), Echoed("POST /2 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"));
  ASSERT_TRUE(client.Send("GET /3 HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(client.ReadReply(), Echoed("GET /3 HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  // Three replies on one connection and no close show that keep-alive holds.
  EXPECT_FALSE(client.Closed());
}

TEST(HttpFront, AnnouncedBodyIsAskedForWithAnInterimReply) {
  EchoFront front;
  RawConnection client = front.Connect();
  ASSERT_TRUE(client.Send("POST /f HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
  // The interim reply comes before any body byte is sent. The final reply only follows once the
  // two body bytes arrive.
  EXPECT_EQ(client.ReadReply(), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.Send("ok"));
  EXPECT_EQ(client.ReadReply(), Echoed("POST /f HTTP/1.1\r\nContent-Length: 2\r\n\r\nok"));
}

TEST(HttpFront, RefusedRequestGetsAReadableReplyAndTheConnectionEnds) {
  EchoFront front;
  RawConnection client = front.Connect();
  // 70000 exceeds the 65536-byte default body bound, so the refusal comes from the header alone
  // and no body byte is ever sent.
  ASSERT_TRUE(client.Send("POST /f HTTP/1.1\r\nContent-Length: 70000\r\n\r\n"));
  const std::string reply = client.ReadToClose();
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 413 Payload Too Large\r\n"));
  EXPECT_THAT(reply, HasSubstr("Connection: close\r\n"));
  EXPECT_THAT(reply, EndsWith("the request body is larger than 65536 bytes\r\n"));
  EXPECT_TRUE(client.Closed());
}

TEST(HttpFront, RequestStillArrivingAtItsDeadlineIsCutOffEvenWhileBytesKeepComing) {
  HttpFrontSettings settings;
  settings.requestTimeoutMs = 300;
  EchoFront front(settings);
  RawConnection client = front.Connect();
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n"));
  // A header line whenever nothing came back for a while, as a slow client sends them.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A header line after each 50 ms of silence keeps the idle bound from firing, so only the 300 ms
  // whole-request deadline can end the request. giveUp keeps a front that never cuts off from
  // hanging the test.
  while (!client.WaitReadable(50) && std::chrono::steady_clock::now() < giveUp)
    ASSERT_TRUE(client.Send("X: y\r\n"));
  const std::string reply = client.ReadToClose();
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 408 Request Timeout\r\n"));
  EXPECT_TRUE(client.Closed());
}

TEST(HttpFront, IdleConnectionIsClosedSilentlyBeforeAndBetweenRequests) {
  HttpFrontSettings settings;
  settings.idleTimeoutMs = 200;
  EchoFront front(settings);
  RawConnection silent = front.Connect();
  // No request ever came, so the 200 ms idle bound closes the connection without any reply, not
  // with a 408.
  EXPECT_EQ(silent.ReadToClose(), "");
  EXPECT_TRUE(silent.Closed());

  RawConnection kept = front.Connect();
  ASSERT_TRUE(kept.Send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_THAT(kept.ReadReply(), StartsWith("HTTP/1.1 200"));
  // After a reply the connection is idle again and closes just as silently.
  EXPECT_EQ(kept.ReadToClose(), "");
  EXPECT_TRUE(kept.Closed());
}

TEST(HttpFront, ConnectionsPastTheCapOfAnAddressOrOfAllAreTurnedAway) {
  HttpFrontSettings settings;
  settings.maxConnectionsPerPeer = 2;
  settings.maxConnections = 3;
  EchoFront front(settings);
  // Each held connection is answered first, so the front has counted it before the next comes.
  const auto held = [&](const std::string& from) {
    RawConnection client = front.Connect(from);
    EXPECT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_THAT(client.ReadReply(), StartsWith("HTTP/1.1 200"));
    return client;
  };
  const auto turnedAway = [&](const std::string& from) {
    RawConnection client = front.Connect(from);
    return client.ReadToClose();
  };
  RawConnection a1 = held("127.0.0.2"), a2 = held("127.0.0.2");
  EXPECT_THAT(turnedAway("127.0.0.2"), StartsWith("HTTP/1.1 503 Service Unavailable\r\n"));
  RawConnection b1 = held("127.0.0.3");
  EXPECT_THAT(turnedAway("127.0.0.4"), HasSubstr("too many connections"));
  // A connection that ends frees its place.
  a1.Close();
  // The test retries with fresh connections until one is answered or 20 seconds pass, since the
  // front may still count a1 for a while after Close.
  const auto freed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string reply;
  while (reply.rfind("HTTP/1.1 200", 0) != 0 && std::chrono::steady_clock::now() < freed) {
    RawConnection again = front.Connect("127.0.0.4");
    reply = again.Send("GET / HTTP/1.1\r\n\r\n") ? again.ReadReply() : "";
  }
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 200"));
}

}  // namespace
}  // namespace materialserver
