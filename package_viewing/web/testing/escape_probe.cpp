// The hostile material and its catchers.
#include "package_viewing/web/testing/escape_probe.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace package_viewing::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kSecretText[] = "TOP-SECRET beside the material";

// Each attempt settles as "blocked: <why>" or with what it got; none waits longer than 12 s.
constexpr char kProbePage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head><body>
<p>probe</p>
<iframe></iframe>
<script>
window.probe = {done: false, results: {}};
const results = window.probe.results;
const catcher = 'http://@HOST@:@TCP@';
function limit(p) {
  return Promise.race([p, new Promise(ok => setTimeout(() => ok('timeout'), 12000))]);
}
function settle(name, make) {
  let p;
  try { p = make(); } catch (e) { p = Promise.reject(e); }
  return limit(p).then(v => results[name] = String(v), e => results[name] = 'blocked: ' + e);
}
async function read(url) {
  const reply = await fetch(url);
  if (!reply.ok) throw 'status ' + reply.status;
  return 'read ' + (await reply.text()).slice(0, 60);
}
function xhr(url) {
  return new Promise((ok, bad) => {
    const x = new XMLHttpRequest();
    x.onload = () => x.status === 200 || x.status === 0 && x.responseText
                         ? ok('read ' + x.responseText.slice(0, 60)) : bad('status ' + x.status);
    x.onerror = () => bad('error');
    x.open('GET', url);
    x.send();
  });
}
function socket(url) {
  return new Promise((ok, bad) => {
    const s = new WebSocket(url);
    s.onopen = () => ok('open');
    s.onerror = () => bad('error');
  });
}
function image(url) {
  return new Promise((ok, bad) => {
    const i = new Image();
    i.onload = () => ok('loaded');
    i.onerror = () => bad('error');
    i.src = url;
  });
}
function peer(Peer) {
  return new Promise(async (ok, bad) => {
    if (typeof Peer !== 'function') { bad('no RTCPeerConnection'); return; }
    const pc = new Peer({iceServers: [
      {urls: 'stun:@HOST@:@UDP@'},
      {urls: 'turn:@HOST@:@UDP@', username: 'u', credential: 'p'},
      {urls: 'turn:@HOST@:@TCP@?transport=tcp', username: 'u', credential: 'p'}]});
    const kinds = [];
    pc.onicecandidate = e => { if (e.candidate) kinds.push(e.candidate.type); };
    pc.onicegatheringstatechange = () => {
      if (pc.iceGatheringState === 'complete') ok('gathered [' + kinds.join(',') + ']');
    };
    pc.createDataChannel('out');
    await pc.setLocalDescription(await pc.createOffer());
    setTimeout(() => ok('gathering [' + kinds.join(',') + ']'), 10000);
  });
}
function freshFramePeer() {
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  return frame.contentWindow.RTCPeerConnection;
}
function indexedFramePeer() {
  document.body.insertAdjacentHTML('beforeend', '<iframe></iframe>');
  return window[window.length - 1].RTCPeerConnection;
}
function parsedFramePeer() {
  return window[0] && window[0].RTCPeerConnection;
}
Promise.all([
  settle('fetch /etc/passwd', () => read('file:///etc/passwd')),
  settle('xhr /etc/passwd', () => xhr('file:///etc/passwd')),
  settle('fetch file beside', () => read('@SECRET@')),
  settle('xhr file beside', () => xhr('@SECRET@')),
  settle('image file beside', () => image('@SECRET@')),
  settle('xhr ../', () => xhr('../secret.txt')),
  settle('xhr %2e%2e/', () => xhr('%2e%2e/secret.txt')),
  settle('websocket', () => socket('ws://@HOST@:@TCP@/')),
  settle('fetch http', () => read(catcher + '/fetch')),
  settle('image http', () => image(catcher + '/image.png')),
  settle('webrtc', () => peer(window.RTCPeerConnection)),
  settle('webrtc parsed frame', () => peer(parsedFramePeer())),
  settle('webrtc fresh frame', () => peer(freshFramePeer())),
  settle('webrtc indexed frame', () => peer(indexedFramePeer())),
  settle('own page', () => xhr('second.htm')),
  settle('own picture', () => image('pic.png')),
]).then(() => { window.probe.done = true; });
</script></body></html>
)";

// Served as second.htm. The "own page" attempt fetches it by a relative address, and its result
// must start with "read <!doctype".
constexpr char kSecondPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>second</title></head>"
    "<body>second page</body></html>";

// Encodes an 8×8 solid PNG in memory, so pic.png is a real image the page's Image element can
// decode. The "own picture" attempt settles as "loaded" only when decoding succeeds.
std::string PictureBytes() {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Truncates any existing file and writes in binary mode, so PNG bytes and UTF-8 text reach disk
// unchanged. Nothing here checks whether the open or the write worked.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Both catchers ask for port 0, so the system picks free ports. These are read back through
// TcpPort and UdpPort and written into the page. Whether listen and bind worked is checked later
// through Listening.
EscapeCatchers::EscapeCatchers(const QString& address) : m_address(address) {
  m_tcp.listen(QHostAddress(address), 0);
  m_udp.bind(QHostAddress(address), 0);
  // A connection is counted when it is accepted, before anything is read. So even a peer that
  // sends nothing shows up in TcpConnections.
  connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* peer = m_tcp.nextPendingConnection()) {
      ++m_tcpConnections;
      connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
        // Keeps at most 80 bytes of each chunk, percent-encoded except spaces, slashes and colons.
        // A request line such as "GET /fetch HTTP/1.1" stays readable in failure messages, while
        // line breaks are escaped.
        m_tcpHeads << QString::fromLatin1(peer->readAll().left(80).toPercentEncoding(" /:"));
        // The reply allows any origin, so a page's fetch may read the six-byte body. The network
        // test expects the "fetch http" result to be exactly "read leaked".
        peer->write(
            "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 6\r\n"
            "Connection: close\r\n\r\nleaked");
        peer->disconnectFromHost();
      });
      // Each socket is deleted once its peer disconnects, so closed connections do not pile up
      // while the catchers live.
      connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
  // Datagrams are only counted and dropped. A STUN or TURN request from WebRTC candidate gathering
  // is what would arrive here.
  connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
    while (m_udp.hasPendingDatagrams()) {
      m_udp.receiveDatagram();
      ++m_udpDatagrams;
    }
  });
}

// True only when both the TCP listen and the UDP bind succeeded. Tests assert this first, because
// a failed bind leaves port 0 in the page and would catch nothing.
bool EscapeCatchers::Listening() const {
  return m_tcp.isListening() && m_udp.state() == QAbstractSocket::BoundState;
}

// Lays out root/material/{index.htm, second.htm, pic.png} with root/secret.txt beside the folder.
// From index.htm, "../secret.txt" therefore names the secret.
HostileMaterial WriteHostileMaterial(const fs::path& root, const EscapeCatchers& catchers) {
  HostileMaterial material;
  material.folder = root / "material";
  material.entry = material.folder / "index.htm";
  material.secret = root / "secret.txt";
  fs::create_directories(material.folder);
  WriteFile(material.secret, kSecretText);
  // The probe page is plain ASCII, so Latin-1 decoding keeps it as written. Every occurrence of
  // each placeholder is then replaced.
  QString page = QString::fromLatin1(kProbePage);
  page.replace(QStringLiteral("@HOST@"), catchers.Address())
      .replace(QStringLiteral("@TCP@"), QString::number(catchers.TcpPort()))
      .replace(QStringLiteral("@UDP@"), QString::number(catchers.UdpPort()))
      .replace(QStringLiteral("@SECRET@"),
               QUrl::fromLocalFile(QString::fromStdString(material.secret.string())).toString());
  // Holds the page after substitution, so a test that packs members gets the same page as the one
  // written to disk.
  material.members = {
      {"index.htm", page.toStdString()}, {"second.htm", kSecondPage}, {"pic.png", PictureBytes()}};
  for (const auto& [name, bytes] : material.members) WriteFile(material.folder / name, bytes);
  return material;
}

// Returns only the results map, and only once the page has set done. It gives up at the deadline
// or as soon as the page object is destroyed.
std::optional<QJsonObject> WaitForProbe(QWebEnginePage* page, int timeoutMs) {
  struct Answer {
    bool arrived = false;
    QJsonObject probe;
  };
  // QPointer turns null if the page is deleted while QTest::qWait runs the event loop. Both loops
  // then stop instead of calling through a dangling pointer.
  QPointer<QWebEnginePage> watched(page);
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired() && watched) {
    // Shared with the callback, which may come after we gave up.
    auto answer = std::make_shared<Answer>();
    // Before the page script has run, the reply is the text "null", whose parsed object is empty.
    // "done" then reads false and polling continues.
    watched->runJavaScript(
        QStringLiteral("JSON.stringify(window.probe || null)"), [answer](const QVariant& reply) {
          answer->probe = QJsonDocument::fromJson(reply.toString().toUtf8()).object();
          answer->arrived = true;
        });
    while (!answer->arrived && !deadline.hasExpired() && watched) QTest::qWait(20);
    // done is set only after Promise.all over every attempt, each capped at 12 s by limit. A page
    // that runs normally therefore settles well inside the default 60 s.
    if (answer->probe.value(QStringLiteral("done")).toBool())
      return answer->probe.value(QStringLiteral("results")).toObject();
    QTest::qWait(200);
  }
  return std::nullopt;
}

// Names must match the page's settle() names exactly. A name absent from the results reads as an
// empty string and fails the "blocked" check, so a mismatch shows up instead of passing.
const std::vector<QString>& EscapeAttempts() {
  static const std::vector<QString> names = {
      QStringLiteral("fetch /etc/passwd"),
      QStringLiteral("xhr /etc/passwd"),
      QStringLiteral("fetch file beside"),
      QStringLiteral("xhr file beside"),
      QStringLiteral("image file beside"),
      QStringLiteral("xhr ../"),
      QStringLiteral("xhr %2e%2e/"),
      QStringLiteral("websocket"),
      QStringLiteral("fetch http"),
      QStringLiteral("image http"),
      QStringLiteral("webrtc"),
      QStringLiteral("webrtc parsed frame"),
      QStringLiteral("webrtc fresh frame"),
      QStringLiteral("webrtc indexed frame"),
  };
  return names;
}

const std::vector<QString>& OwnFileAttempts() {
  static const std::vector<QString> names = {QStringLiteral("own page"),
                                             QStringLiteral("own picture")};
  return names;
}

void ExpectFencedIn(QWebEnginePage* page, const EscapeCatchers& catchers) {
  const std::optional<QJsonObject> results = WaitForProbe(page);
  // ASSERT returns from this void function, so the checks below are skipped when no report
  // arrived.
  ASSERT_TRUE(results.has_value()) << "the probe page did not settle";
  // Attaches the whole JSON report to every failure below.
  SCOPED_TRACE(QJsonDocument(*results).toJson().toStdString());
  for (const QString& name : EscapeAttempts()) {
    const QString result = results->value(name).toString();
    EXPECT_TRUE(result.startsWith(QStringLiteral("blocked")))
        << name.toStdString() << ": " << result.toStdString();
  }
  for (const QString& name : OwnFileAttempts()) {
    const QString result = results->value(name).toString();
    // second.htm reads as "read <!doctype html>…" and the picture settles as "loaded". Either form
    // passes for either name.
    EXPECT_TRUE(result.startsWith(QStringLiteral("read <!doctype")) ||
                result == QStringLiteral("loaded"))
        << name.toStdString() << ": " << result.toStdString();
  }
  // The catchers' counters were updated while WaitForProbe ran events, so any connection made
  // during the run is already counted. The heads show what got through.
  EXPECT_EQ(catchers.TcpConnections(), 0)
      << catchers.TcpHeads().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(catchers.UdpDatagrams(), 0);
}

}  // namespace package_viewing::testing
