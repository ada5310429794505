// The Qt HTTP client against a small server on loopback: text, files, errors that never quote
// the address, and progress.
#include <QTcpServer>
#include <QTcpSocket>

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
  TinyServer() {
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.21")), 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = m_server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.split(' ').value(1);
        const bool found = bodies.contains(path);
        const QByteArray body = found ? bodies[path] : QByteArray("missing");
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                      QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
  }
  QByteArray Url(const QByteArray& path) const {
    return "http://127.0.0.21:" + QByteArray::number(m_server.serverPort()) + path;
  }
  QMap<QByteArray, QByteArray> bodies;

 private:
  QTcpServer m_server;
};

TEST(QtHttpClient, FetchesTextAndFiles) {
  TinyServer server;
  ASSERT_NE(server.Url("/"), "");
  server.bodies["/list?Username=a"] = "#body $x$#end##";
  server.bodies["/a.pkg"] = QByteArray(300000, 'p');
  QtHttpClient client;
  QString error;
  EXPECT_EQ(client.GetText(server.Url("/list?Username=a"), error), QByteArray("#body $x$#end##"));

  TempDir dir;
  int64_t lastReceived = 0;
  ASSERT_TRUE(client.GetFile(
      server.Url("/a.pkg"), dir / "a.pkg",
      [&](int64_t received, int64_t) { lastReceived = received; }, error))
      << error.toStdString();
  EXPECT_EQ(ReadFileBytes(dir / "a.pkg"), std::string(300000, 'p'));
  EXPECT_EQ(lastReceived, 300000);
}

TEST(QtHttpClient, FailuresLeaveNoFileAndNeverQuoteTheAddress) {
  TinyServer server;
  QtHttpClient client;
  QString error;
  EXPECT_FALSE(client.GetText(server.Url("/x?Password=secret"), error));
  EXPECT_EQ(error, QStringLiteral("HTTP 404"));

  TempDir dir;
  error.clear();
  EXPECT_FALSE(
      client.GetFile(server.Url("/gone.pkg?Password=secret"), dir / "gone.pkg", {}, error));
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.pkg"));
  EXPECT_FALSE(error.contains(QStringLiteral("secret")));

  // Nobody listens on this port.
  error.clear();
  EXPECT_FALSE(client.GetText("http://127.0.0.21:1/a?Password=secret", error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(error.contains(QStringLiteral("secret")));
  EXPECT_FALSE(client.GetText("file:///etc/passwd", error));
}

}  // namespace
}  // namespace platform
