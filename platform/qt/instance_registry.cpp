// Instance sockets: one request line per connection ("PING", "RAISE", "CLOSE"), answered with
// "OK" once handled.
#include "platform/qt/instance_registry.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/user_folders.h"

namespace platform {
namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kAnswerWaitMs = 5000;
constexpr qint64 kMaxRequestBytes = 64;

bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

// Titles hold any character and socket paths are short: the name is the title's UTF-8 bytes in
// hex, which is unique and safe in a file name.
QString SocketName(const QString& title) {
  return QStringLiteral("i-") + QString::fromLatin1(title.toUtf8().toHex());
}

// Sends one request and waits for the answer line. nullopt when nobody answered.
std::optional<QByteArray> Ask(const QString& title, const QByteArray& request, int answerWaitMs) {
  const std::optional<std::filesystem::path> path = InstanceSocketPath(title);
  if (!path) return std::nullopt;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path->string()));
  if (!socket.waitForConnected(kConnectWaitMs)) return std::nullopt;
  socket.write(request + '\n');
  if (!socket.waitForBytesWritten(kConnectWaitMs)) return std::nullopt;
  QByteArray answer;
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(answerWaitMs)) break;
    answer += socket.readAll();
  }
  if (!answer.contains('\n')) {
    // An instance that died while handling the request has been handled as far as it goes.
    if (socket.state() == QLocalSocket::UnconnectedState && request == "CLOSE") return "GONE";
    return std::nullopt;
  }
  return answer.left(answer.indexOf('\n'));
}

}  // namespace

std::optional<std::filesystem::path> InstanceSocketFolder() {
  std::filesystem::path base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && IsPrivateFolder(runtime)) {
    base = runtime;
  } else {
    const std::optional<std::filesystem::path> temp = TempFolder();
    if (!temp) return std::nullopt;
    base = *temp;
  }
  const std::filesystem::path folder = base / "qelda-instances";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsPrivateFolder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> InstanceSocketPath(const QString& title) {
  const std::optional<std::filesystem::path> folder = InstanceSocketFolder();
  if (!folder) return std::nullopt;
  return *folder / SocketName(title).toStdString();
}

InstanceListener::InstanceListener(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers)) {}

InstanceListener::~InstanceListener() { StopListening(); }

bool InstanceListener::Listen(const QString& title) {
  if (m_server && title == m_title) return true;
  StopListening();
  const std::optional<std::filesystem::path> path = InstanceSocketPath(title);
  if (!path) return false;
  const QString name = QString::fromStdString(path->string());
  // A live instance answers under the title; a dead one's socket file stays behind and is
  // replaced. (Listening with access options renames a new socket over the name, so the check
  // comes first.)
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kConnectWaitMs)) return false;
  }
  QLocalServer::removeServer(name);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) return false;
  connect(server.get(), &QLocalServer::newConnection, this, &InstanceListener::OnConnection);
  m_server = std::move(server);
  m_title = title;
  return true;
}

void InstanceListener::StopListening() {
  if (!m_server) return;
  m_server->close();  // also removes the socket file
  m_server.reset();
  m_title.clear();
}

void InstanceListener::OnConnection() {
  while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
    // The close handler may stop the server, which must not take the socket being answered.
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnRequest(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) OnRequest(socket);
  }
}

void InstanceListener::OnRequest(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
    return;
  }
  const QByteArray request = socket->readLine(kMaxRequestBytes).trimmed();
  if (request == "RAISE" && m_handlers.raise) m_handlers.raise();
  if (request == "CLOSE" && m_handlers.close) m_handlers.close();
  socket->write("OK\n");
  socket->flush();
  socket->waitForBytesWritten(kAnswerWaitMs);
  socket->disconnectFromServer();
}

bool LocalSocketInstanceFinder::Find(const QString& title) {
  return Ask(title, "PING", kAnswerWaitMs).has_value();
}

bool LocalSocketInstanceFinder::Raise(const QString& title) {
  return Ask(title, "RAISE", kAnswerWaitMs).has_value();
}

bool LocalSocketInstanceFinder::CloseAndWait(const QString& title) {
  return Ask(title, "CLOSE", static_cast<int>(m_closeWait.count())).has_value();
}

}  // namespace platform
