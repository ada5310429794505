// A hostile material for tests of pages shown from local folders: its entry page tries every way
// out we know of (file:// reads by fetch, XHR and image, reads above its folder through the
// package scheme, WebSocket, http fetch and image, WebRTC with STUN and TURN servers, also through
// the untouched interfaces of a fresh frame) against catchers on a loopback address, and also
// loads its own picture and second page. It reports each attempt in `window.probe`.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

class QWebEnginePage;

namespace package_viewing::testing {

// A TCP and a UDP catcher on one loopback address: they count what reaches them, and the TCP one
// answers any request with a tiny HTTP reply.
class EscapeCatchers final : public QObject {
 public:
  explicit EscapeCatchers(const QString& address = QStringLiteral("127.0.0.61"));
  bool Listening() const;
  QString Address() const { return m_address; }
  quint16 TcpPort() const { return m_tcp.serverPort(); }
  quint16 UdpPort() const { return m_udp.localPort(); }
  int TcpConnections() const { return m_tcpConnections; }
  int UdpDatagrams() const { return m_udpDatagrams; }
  // The start of what each TCP peer sent, for the failure messages.
  const QStringList& TcpHeads() const { return m_tcpHeads; }

 private:
  QString m_address;
  QTcpServer m_tcp;
  QUdpSocket m_udp;
  int m_tcpConnections = 0;
  int m_udpDatagrams = 0;
  QStringList m_tcpHeads;
};

struct HostileMaterial {
  std::filesystem::path folder;  // the material's own folder
  std::filesystem::path entry;   // folder / "index.htm"
  std::filesystem::path secret;  // a file beside the folder that must stay unread
  // Members as a package holds them (file name -> bytes), for tests that pack them.
  std::map<std::string, std::string> members;
};

// Writes the hostile material into `root`/material, with `root`/secret.txt beside it.
HostileMaterial WriteHostileMaterial(const std::filesystem::path& root,
                                     const EscapeCatchers& catchers);

// The page's report once every attempt has settled (nullopt when it did not settle within
// `timeoutMs`): attempt name -> "blocked: ..." or what it got ("read ...", "loaded", "open",
// "gathered ...").
std::optional<QJsonObject> WaitForProbe(QWebEnginePage* page, int timeoutMs = 60000);

// The attempts that must fail and those that must work.
const std::vector<QString>& EscapeAttempts();
const std::vector<QString>& OwnFileAttempts();

// Waits for the probe on `page` and checks (gtest) that every way out failed, the own files
// loaded, and the catchers received nothing.
void ExpectFencedIn(QWebEnginePage* page, const EscapeCatchers& catchers);

}  // namespace package_viewing::testing
