// The Qt HTTP client against a small server on loopback: text, files, errors that never quote
// the address, and progress.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/qt/qt_http_client.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

// Answers every request on the event loop with the status and body set for its path.
class TinyServer {
 public:
  // Listens on a loopback address on a port the system picks (0), which Url() reads back; each
  // connection gets one handler that answers from the maps below.
  TinyServer() {
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.21")), 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = m_server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        const QByteArray request = socket->readAll();
        // The request target is the second space-separated field of the request line, so "GET
        // /a.pkg HTTP/1.1" gives "/a.pkg", with any query kept.
        const QByteArray path = request.split(' ').value(1);
        const bool found = bodies.contains(path);
        // An unknown target gets 404 and the body "missing", which the failure test relies on.
        const QByteArray body = found ? bodies[path] : QByteArray("missing");
        // Content-Length is the body's size unless announced overrides it, letting a test claim
        // more than it sends; Connection: close and disconnectFromHost end each exchange after one
        // reply.
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                      headers.value(path) + QByteArray("Content-Length: ") +
                      QByteArray::number(announced.value(path, body.size())) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
      });
      // Each socket is freed once the peer hangs up, so repeated requests do not pile up sockets.
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
  }
  QByteArray Url(const QByteArray& path) const {
    return "http://127.0.0.21:" + QByteArray::number(m_server.serverPort()) + path;
  }
  // Keys are whole request targets, query included, such as "/list?Username=a".
  QMap<QByteArray, QByteArray> bodies;
  QMap<QByteArray, QByteArray> headers;  // extra header lines, each ending in CRLF
  QMap<QByteArray, qint64> announced;    // a Content-Length other than the body's

 private:
  QTcpServer m_server;
};

// Answers every request with a body that never ends, sent as fast as the client takes it.
class EndlessServer {
 public:
  // Writes only while fewer than four chunks (4 × 64 KiB = 256 KiB) wait unsent, and tops up on
  // each bytesWritten, so the server's memory stays bounded while the stream never ends.
  EndlessServer() {
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.21")), 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = m_server.nextPendingConnection();
      const auto more = [this, socket] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kChunk * 4) {
          socket->write(QByteArray(kChunk, 'e'));
          // Counts bytes queued, not delivered, so it can run ahead of what the client has read by
          // the buffered amount.
          sent += kChunk;
        }
      };
      // The header carries no Content-Length, so the reply's size stays unknown and only the
      // client's limit can end it.
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, more] {
        socket->readAll();
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Connection: close\r\n\r\n");
        more();
      });
      // After the first write, bytesWritten drives the rest: each drained write refills the
      // buffer.
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
  }
  QByteArray Url(const QByteArray& path) const {
    return "http://127.0.0.21:" + QByteArray::number(m_server.serverPort()) + path;
  }
  int64_t sent = 0;

 private:
  static constexpr int kChunk = 64 << 10;
  QTcpServer m_server;
};

// The returned chooser ignores what the reply suggests and always names `file`.
HttpClient::TargetChooser Into(const std::filesystem::path& file) {
  return [file](const HttpClient::ReplyNaming&) { return file; };
}

TEST(QtHttpClient, FetchesTextAndFiles) {
  TinyServer server;
  ASSERT_NE(server.Url("/"), "");
  server.bodies["/list?Username=a"] = "#body $x$#end##";
  server.bodies["/a.pkg"] = QByteArray(300000, 'p');
  QtHttpClient client;
  QString error;
  EXPECT_EQ(client.GetText(server.Url("/list?Username=a"), error), QByteArray("#body $x$#end##"));

  TempDir dir;
  // The progress callback overwrites this, so after the download it must equal all 300000 bytes,
  // showing a report came at completion.
  int64_t lastReceived = 0;
  ASSERT_EQ(client.GetFile(
                server.Url("/a.pkg"), kDefaultMaxDownloadBytes, Into(dir / "a.pkg"),
                [&](int64_t received, int64_t) { lastReceived = received; }, error),
            dir / "a.pkg")
      << error.toStdString();
  EXPECT_EQ(ReadFileBytes(dir / "a.pkg"), std::string(300000, 'p'));
  EXPECT_EQ(lastReceived, 300000);
}

TEST(QtHttpClient, FailuresLeaveNoFileAndNeverQuoteTheAddress) {
  TinyServer server;
  QtHttpClient client;
  QString error;
  EXPECT_FALSE(client.GetText(server.Url("/x?Password=secret"), error));
  // The error names only the status, nothing of the address.
  EXPECT_EQ(error, QStringLiteral("HTTP 404"));

  TempDir dir;
  error.clear();
  EXPECT_FALSE(client.GetFile(server.Url("/gone.pkg?Password=secret"), kDefaultMaxDownloadBytes,
                              Into(dir / "gone.pkg"), {}, error));
  // A 404 must leave neither an empty nor a partial file at the chosen path.
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.pkg"));
  EXPECT_FALSE(error.contains(QStringLiteral("secret")));

  // Nobody listens on this port.
  error.clear();
  EXPECT_FALSE(client.GetText("http://127.0.0.21:1/a?Password=secret", error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(error.contains(QStringLiteral("secret")));
  // A non-HTTP scheme must fail too; only the result is checked here, since error is not cleared
  // first.
  EXPECT_FALSE(client.GetText("file:///etc/passwd", error));
}

// The ticker fires every millisecond; it counts only ticks that arrive between downloading being
// set and cleared, so any count above zero shows the client kept the event loop running while it
// waited.
TEST(QtHttpClient, AnEndlessReplyStopsAtTheLimitWhileEventsKeepFlowing) {
  EndlessServer server;
  QtHttpClient client;
  TempDir dir;
  // 8 << 20 bytes is 8 MiB, the figure the expected error message carries.
  constexpr int64_t kLimit = 8 << 20;
  bool downloading = false;
  int ticksWhileDownloading = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileDownloading += downloading; });
  ticker.start();

  QString error;
  downloading = true;
  const std::optional<std::filesystem::path> file =
      client.GetFile(server.Url("/endless.pkg"), kLimit, Into(dir / "endless.pkg"), {}, error);
  downloading = false;

  EXPECT_FALSE(file);
  EXPECT_EQ(error, QStringLiteral("文件超过8 MB的下载限制"));
  // The server must have queued at least the limit, so the stop came from the limit and not from a
  // short stream.
  EXPECT_GE(server.sent, kLimit);
  // Neither the file nor its partial copy is left behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  // The caller's timers ran during the download.
  EXPECT_GT(ticksWhileDownloading, 0);
}

TEST(QtHttpClient, TheReplyNamesItsFileAndAnnouncedOversizeIsRefusedAtOnce) {
  TinyServer server;
  server.bodies["/GetFile.asp?id=3"] = "package bytes";
  server.headers["/GetFile.asp?id=3"] = "Content-Disposition: attachment; filename=\"a.pkg\"\r\n";
  server.bodies["/huge.pkg"] = "small";
  // 3 << 30 announces 3 GiB for a 5-byte body, above the default limit the error quotes, so the
  // announcement alone must cause the refusal.
  server.announced["/huge.pkg"] = int64_t{3} << 30;
  QtHttpClient client;
  TempDir dir;
  QString error;
  HttpClient::ReplyNaming seen;
  const auto chooser = [&](const HttpClient::ReplyNaming& naming) {
    seen = naming;
    return dir / "chosen";
  };
  // A 1024-byte limit still admits the 13-byte body.
  EXPECT_EQ(client.GetFile(server.Url("/GetFile.asp?id=3"), 1024, chooser, {}, error),
            dir / "chosen");
  // The chooser gets the header's value alone, without its name and the trailing CRLF.
  EXPECT_EQ(seen.contentDisposition, QByteArray("attachment; filename=\"a.pkg\""));
  EXPECT_EQ(seen.address, server.Url("/GetFile.asp?id=3"));
  EXPECT_EQ(ReadFileBytes(dir / "chosen"), "package bytes");

  // Reset so the last check can tell whether the chooser ran for the oversized reply.
  seen = {};
  EXPECT_FALSE(
      client.GetFile(server.Url("/huge.pkg"), kDefaultMaxDownloadBytes, chooser, {}, error));
  EXPECT_EQ(error, QStringLiteral("文件超过2048 MB的下载限制"));
  EXPECT_TRUE(seen.address.isEmpty());  // no file was even chosen
}

}  // namespace
}  // namespace platform
