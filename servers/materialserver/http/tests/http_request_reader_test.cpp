// The request reader on its own: what a complete request becomes, and every bound it keeps.
#include "servers/materialserver/http/http_request_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace materialserver {
namespace {

using State = HttpRequestReader::State;

// Each row runs twice: fed whole, then one byte per Feed. In the byte run every byte but the last
// must leave kNeedMore, so the reader never completes early. The expected form has CRLF endings,
// leading blank lines dropped and a rebuilt Content-Length with a trimmed value. Chunks are joined
// (5 + 6 gives Content-Length: 11), with the extension and the trailer gone.
TEST(HttpRequestReader, RequestsComeOutWithAPlainLengthWhetherFedAtOnceOrByteByByte) {
  const struct {
    const char* name;
    std::string sent;
    std::string request;
  } rows[] = {
      {"get", "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n",
       "GET /a?b=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"},
      {"bare line ends and blank lines first", "\r\n\nGET / HTTP/1.0\nHost: x\n\n",
       "GET / HTTP/1.0\r\nHost: x\r\nContent-Length: 0\r\n\r\n"},
      {"length", "POST /f.asp HTTP/1.1\r\ncontent-length:  5 \r\n\r\nhello",
       "POST /f.asp HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"},
      {"chunks, an extension and a trailer",
       "POST /f.asp HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n5;x=y\r\nhello\r\n"
       "6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n",
       "POST /f.asp HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HttpRequestReader whole;
    ASSERT_EQ(whole.Feed(row.sent), State::kComplete);
    EXPECT_EQ(whole.Request(), row.request);
    HttpRequestReader bytes;
    State state = State::kNeedMore;
    for (size_t i = 0; i < row.sent.size(); ++i) {
      ASSERT_EQ(state, State::kNeedMore) << "complete before byte " << i;
      state = bytes.Feed(row.sent.substr(i, 1));
    }
    ASSERT_EQ(state, State::kComplete);
    EXPECT_EQ(bytes.Request(), row.request);
  }
}

// One Feed holds all three requests. TakeRequest hands over the first, and Next parses bytes
// already held. The partial "GET /3" leaves kNeedMore with HasStarted true until the rest is fed;
// with nothing held, Next gives kNeedMore and HasStarted false.
TEST(HttpRequestReader, RequestsSentBackToBackAreReadOneAfterTheOther) {
  HttpRequestReader reader;
  ASSERT_EQ(
      reader.Feed("GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /3"),
      State::kComplete);
  EXPECT_EQ(reader.TakeRequest(), "GET /1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  ASSERT_EQ(reader.Next(), State::kComplete);
  EXPECT_EQ(reader.Request(), "POST /2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(reader.Next(), State::kNeedMore);
  EXPECT_TRUE(reader.HasStarted());
  ASSERT_EQ(reader.Feed(" HTTP/1.1\r\n\r\n"), State::kComplete);
  EXPECT_EQ(reader.Request(), "GET /3 HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(reader.Next(), State::kNeedMore);
  EXPECT_FALSE(reader.HasStarted());
}

// TakeContinue is true once, and only while a body is still awaited. The Expect header is dropped
// from the finished request, and a GET with no body completes before any continue is due.
TEST(HttpRequestReader, ContinueIsAskedOnceAndOnlyForABody) {
  HttpRequestReader reader;
  ASSERT_EQ(
      reader.Feed("POST /f.asp HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"),
      State::kNeedMore);
  EXPECT_TRUE(reader.TakeContinue());
  EXPECT_FALSE(reader.TakeContinue());
  ASSERT_EQ(reader.Feed("ok"), State::kComplete);
  EXPECT_EQ(reader.Request().find("Expect"), std::string::npos);

  HttpRequestReader empty;
  ASSERT_EQ(empty.Feed("GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"), State::kComplete);
  EXPECT_FALSE(empty.TakeContinue());
}

// Small limits, so each row shows its bound with a few bytes.
HttpRequestLimits Small() {
  // Lines of 64 bytes, a 256-byte header block, 5 headers and a 100-byte body.
  HttpRequestLimits limits;
  limits.requestLineBytes = 64;
  limits.headerLineBytes = 64;
  limits.headerBlockBytes = 256;
  limits.headerCount = 5;
  limits.bodyBytes = 100;
  return limits;
}

TEST(HttpRequestReader, EveryPartThatBreaksItsBoundIsRefusedWithoutKeepingIt) {
  const std::string get = "GET / HTTP/1.1\r\n";
  const std::string post = "POST /f.asp HTTP/1.1\r\n";
  // `again` is fed up to 100000 times while the reader needs more. A missing bound would either
  // hold a growing buffer or end in kNeedMore, failing the kRefused assertion.
  const struct {
    const char* name;
    std::string head;   // sent once
    std::string again;  // then sent over and over, until the reader decides
    // Some rows decide on their head alone: 99999999999999999999999 gets 413 before the header
    // block ends, and fffffffffffff gets it from its chunk size line. With 16-byte chunks (0x10),
    // the seventh chunk takes the body to 112 bytes, past 100.
    int status;
  } rows[] = {
      {"request line without end", "GET /", "a", 414},
      {"request line too long", "GET /" + std::string(64, 'a') + " HTTP/1.1\r\n", "", 414},
      {"blank lines without end", "", "\r\n", 400},
      {"header line without end", get + "X: ", "a", 431},
      {"header lines without end", get, "X: 1\r\n", 431},
      {"header block", get, "X-Long-Name-To-Fill-The-Block: " + std::string(20, 'v') + "\r\n", 431},
      {"body without length", post + "\r\n", "", 411},
      {"length too large", post + "Content-Length: 101\r\n\r\n", "a", 413},
      {"length of many digits", post + "Content-Length: 99999999999999999999999\r\n", "", 413},
      {"chunks too large", post + "Transfer-Encoding: chunked\r\n\r\n",
       "10\r\n0123456789abcdef\r\n", 413},
      {"one chunk too large", post + "Transfer-Encoding: chunked\r\n\r\nfffffffffffff\r\n", "",
       413},
      {"chunks too small", post + "Transfer-Encoding: chunked\r\n\r\n", "0001;pad=xx\r\na\r\n",
       400},
      {"chunk size line without end", post + "Transfer-Encoding: chunked\r\n\r\n1", "0", 400},
      {"chunk longer than said", post + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", "", 400},
      {"trailer without end", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n", "X: 1\r\n", 431},
      {"length and chunks", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", "",
       400},
      {"two lengths", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", "", 400},
      {"length not a number", post + "Content-Length: -1\r\n\r\n", "", 400},
      {"other transfer coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", "", 501},
      {"other expectation", get + "Expect: something\r\n\r\n", "", 417},
      {"folded header line", get + "X: 1\r\n 2\r\n\r\n", "", 400},
      {"blank in a name", get + "X : 1\r\n\r\n", "", 400},
      {"not HTTP/1.x", "GET / HTTP/2.0\r\n\r\n", "", 400},
      {"no target", "GET\r\n\r\n", "", 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh reader, since a refused reader stays refused.
    HttpRequestReader reader(Small());
    State state = reader.Feed(row.head);
    size_t held = 0;
    for (int i = 0; i < 100000 && state == State::kNeedMore && !row.again.empty(); ++i) {
      state = reader.Feed(row.again);
      // HeldBytes is sampled after every Feed, so a buffer that grew and was later dropped still
      // counts.
      held = std::max(held, reader.HeldBytes());
    }
    ASSERT_EQ(state, State::kRefused);
    // Every refusal carries a status and a non-empty text for the reply.
    EXPECT_EQ(reader.Refusal().status, row.status);
    EXPECT_FALSE(reader.Refusal().text.empty());
    EXPECT_LE(held, 2048u);  // a line or a chunk size line, never what came in all
    EXPECT_EQ(reader.Feed("GET / HTTP/1.1\r\n\r\n"), State::kRefused);  // the connection is done
  }
}

}  // namespace
}  // namespace materialserver
