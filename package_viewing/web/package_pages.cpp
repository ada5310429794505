// Package pages under their own scheme, fenced in by an interceptor.
#include "package_viewing/web/package_pages.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <system_error>

#include "package_viewing/web/engine_setup.h"
#include "platform/registry/registry.h"

namespace package_viewing {
namespace {

namespace fs = std::filesystem;

constexpr char kSettingKey[] = "Software\\QELDA\\PackagePages";
constexpr char kAllowNetworkValue[] = "AllowNetwork";

// Runs before any script of a page and of every frame the engine loads into it: the WebRTC
// interfaces are gone, so a page cannot open a peer connection (the engine switch keeps UDP off
// in any case; a TURN server over TCP would still be reached). A frame that never loads anything
// (a fresh <iframe>) gets no script of its own, so the page's ways to such a frame's window (the
// element's contentWindow or contentDocument, the DOM's insertion methods, which may have just
// made one) clear it before the page's script sees it, and a mutation observer clears the frames
// the parser makes before the page's next script runs.
constexpr char kNoWebRtcScript[] = R"((() => {
  const names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel',
                 'RTCSessionDescription', 'RTCIceCandidate', 'RTCRtpSender', 'RTCRtpReceiver',
                 'RTCRtpTransceiver', 'RTCCertificate', 'RTCDtlsTransport', 'RTCIceTransport',
                 'RTCSctpTransport', 'RTCEncodedAudioFrame', 'RTCEncodedVideoFrame', 'RTCError',
                 'RTCDTMFSender', 'RTCStatsReport', 'RTCPeerConnectionIceEvent',
                 'RTCDataChannelEvent', 'RTCTrackEvent', 'RTCErrorEvent'];
  const define = Object.defineProperty;
  const clear = w => {
    for (const name of names) {
      try { define(w, name, {value: undefined, writable: false, configurable: false}); }
      catch (e) {}
    }
  };
  const clearFrames = w => {
    try {
      for (let i = 0; i < w.length; ++i) { clear(w[i]); clearFrames(w[i]); }
    } catch (e) {}
  };
  clear(window);
  const wrapGetter = (proto, name) => {
    const d = proto && Object.getOwnPropertyDescriptor(proto, name);
    if (!d || !d.get) return;
    const get = d.get;
    define(proto, name, {get() { const v = get.call(this); clearFrames(window); return v; },
                         set: d.set, enumerable: d.enumerable, configurable: false});
  };
  const wrapSetter = (proto, name) => {
    const d = proto && Object.getOwnPropertyDescriptor(proto, name);
    if (!d || !d.set) return;
    const set = d.set;
    define(proto, name, {get: d.get, set(v) { set.call(this, v); clearFrames(window); },
                         enumerable: d.enumerable, configurable: false});
  };
  const wrapMethod = (proto, name) => {
    const f = proto && proto[name];
    if (typeof f !== 'function') return;
    define(proto, name, {value: function(...a) { const r = f.apply(this, a); clearFrames(window);
                                                 return r; },
                         writable: false, configurable: false});
  };
  for (const c of [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement])
    for (const n of ['contentWindow', 'contentDocument']) wrapGetter(c.prototype, n);
  for (const n of ['appendChild', 'insertBefore', 'replaceChild']) wrapMethod(Node.prototype, n);
  for (const n of ['append', 'prepend', 'before', 'after', 'replaceWith', 'replaceChildren',
                   'insertAdjacentElement', 'insertAdjacentHTML'])
    wrapMethod(Element.prototype, n);
  for (const n of ['append', 'prepend', 'replaceChildren']) {
    wrapMethod(Document.prototype, n);
    wrapMethod(DocumentFragment.prototype, n);
  }
  for (const n of ['write', 'writeln', 'execCommand']) wrapMethod(Document.prototype, n);
  for (const n of ['insertNode', 'surroundContents']) wrapMethod(Range.prototype, n);
  for (const n of ['innerHTML', 'outerHTML']) wrapSetter(Element.prototype, n);
  wrapSetter(ShadowRoot.prototype, 'innerHTML');
  new MutationObserver(() => clearFrames(window))
      .observe(document, {childList: true, subtree: true});
})();)";

QString RandomHost() {
  // 128 random bits: another page cannot guess a package's origin.
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QString host = QStringLiteral("p");
  for (quint32 word : words) host += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
  return host;
}

bool Inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return p != path.end();
}

}  // namespace

// Serves the files of the folders it knows; any other address is not found.
class PackageSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  explicit PackageSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

  QHash<QString, fs::path> folderOfHost;

  std::optional<fs::path> Resolve(const QUrl& address) const {
    const auto found = folderOfHost.constFind(address.host().toLower());
    if (found == folderOfHost.constEnd()) return std::nullopt;
    fs::path path = *found;
    const QStringList parts = address.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    for (const QString& part : parts) {
      if (part.isEmpty()) continue;
      if (part == QStringLiteral(".") || part == QStringLiteral("..") ||
          part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
        return std::nullopt;
      path /= part.toStdString();
    }
    // Links inside the folder may not lead out of it.
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || !Inside(real, fs::canonical(*found, error)) || error ||
        !fs::is_regular_file(real, error))
      return std::nullopt;
    return real;
  }

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    const std::optional<fs::path> file = Resolve(job->requestUrl());
    if (!file) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* device = new QFile(QString::fromStdString(file->string()), job);
    if (!device->open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(device->fileName(), QMimeDatabase::MatchExtension);
    job->reply(type.name().toUtf8(), device);
  }
};

// Lets through the package scheme and what never leaves the page (data:, blob:, about:). Web
// addresses pass when network is allowed, when the user (or the program) navigates the browser to
// them by address, back, forward or reload, and for what a web page shown that way loads or
// navigates to: that page is no package's. A package's page gets nothing else; file:// is refused
// to every page.
class PackageRequestGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  PackageRequestGuard(PackagePages* owner, bool allowNetwork)
      : QWebEngineUrlRequestInterceptor(owner), m_owner(owner), m_allowNetwork(allowNetwork) {}

  int refused = 0;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme().toLower();
    if (scheme == QLatin1String(kPackageScheme) || scheme == QStringLiteral("data") ||
        scheme == QStringLiteral("blob") || scheme == QStringLiteral("about"))
      return;
    if (IsWeb(scheme) && WebAllowed(info)) return;
    info.block(true);
    ++refused;
    emit m_owner->Refused(info.requestUrl().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
  }

 private:
  static bool IsWeb(const QString& scheme) {
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
           scheme == QStringLiteral("ws") || scheme == QStringLiteral("wss");
  }

  bool WebAllowed(const QWebEngineUrlRequestInfo& info) const {
    if (m_allowNetwork) return true;
    using Info = QWebEngineUrlRequestInfo;
    if (info.resourceType() == Info::ResourceTypeMainFrame) {
      const Info::NavigationType type = info.navigationType();
      return type == Info::NavigationTypeTyped || type == Info::NavigationTypeBackForward ||
             type == Info::NavigationTypeReload || IsWeb(info.initiator().scheme().toLower());
    }
    return IsWeb(info.firstPartyUrl().scheme().toLower());
  }

 private:
  PackagePages* m_owner;
  bool m_allowNetwork;
};

PackagePages::PackagePages(QWebEngineProfile* profile, bool allowNetwork)
    : QObject(profile),
      m_allowNetwork(allowNetwork),
      m_handler(new PackageSchemeHandler(this)),
      m_guard(new PackageRequestGuard(this, allowNetwork)) {
  profile->installUrlSchemeHandler(kPackageScheme, m_handler);
  profile->setUrlRequestInterceptor(m_guard);
  QWebEngineScript noWebRtc;
  noWebRtc.setName(QStringLiteral("no-webrtc"));
  noWebRtc.setSourceCode(QString::fromLatin1(kNoWebRtcScript));
  noWebRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
  noWebRtc.setWorldId(QWebEngineScript::MainWorld);
  noWebRtc.setRunsOnSubFrames(true);
  profile->scripts()->insert(noWebRtc);
  QWebEngineSettings* settings = profile->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  // Unknown schemes (mailto:, anything a desktop program registered) would go to the desktop's
  // opener.
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

PackagePages::~PackagePages() = default;

void PackagePages::GuardPage(QWebEnginePage* page) {
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

QUrl PackagePages::AddressOf(const fs::path& file) {
  const fs::path absolute = fs::absolute(file).lexically_normal();
  const fs::path folder = absolute.parent_path();
  if (folder.empty() || !absolute.has_filename()) return {};
  QString& host = m_hostOfFolder[QString::fromStdString(folder.string())];
  if (host.isEmpty()) {
    host = RandomHost();
    m_handler->folderOfHost.insert(host, folder);
  }
  QUrl address;
  address.setScheme(QLatin1String(kPackageScheme));
  address.setHost(host);
  address.setPath(QLatin1Char('/') + QString::fromStdString(absolute.filename().string()));
  return address;
}

fs::path PackagePages::FileOf(const QUrl& address) const {
  if (address.scheme() != QLatin1String(kPackageScheme)) return {};
  const auto found = m_handler->folderOfHost.constFind(address.host().toLower());
  if (found == m_handler->folderOfHost.constEnd()) return {};
  fs::path path = *found;
  for (const QString& part :
       address.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
    path /= part.toStdString();
  return path;
}

int PackagePages::RefusedCount() const { return m_guard->refused; }

bool PackageNetworkAllowed() {
  namespace registry = platform::registry;
  const std::optional<std::string> value =
      registry::ReadString(registry::Hive::kCurrentUser, kSettingKey, kAllowNetworkValue);
  return value && *value == "1";
}

}  // namespace package_viewing
