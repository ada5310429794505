// Showing local material in a browser profile without letting it reach anything else. Every
// shown file's folder is served under the package scheme with a random host of its own, so the
// folder is the page's origin; a request interceptor on the profile refuses every request of a
// package's page that is not for the package scheme (file://, http, WebSocket ...) unless network
// is allowed, and file:// always; a web page the browser is sent to by address stays a web page.
// The profile's pages cannot read file:// or remote URLs, and the WebRTC interfaces are taken
// away before any page script runs.
#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>

#include <filesystem>

class QWebEnginePage;
class QWebEngineProfile;

namespace package_viewing {

class PackageSchemeHandler;
class PackageRequestGuard;

class PackagePages final : public QObject {
  Q_OBJECT
 public:
  // Installs the scheme handler, the interceptor and the WebRTC removal on `profile`, which must
  // serve nothing else. `allowNetwork` lets pages reach http(s) and ws(s) addresses.
  PackagePages(QWebEngineProfile* profile, bool allowNetwork);
  ~PackagePages() override;

  // Applies the settings a page of the profile needs (no file:// or remote access from local
  // content, no plugins).
  static void GuardPage(QWebEnginePage* page);

  // The address that shows `file`: its folder gets a host of its own the first time, so the file's
  // siblings are what the page can reach. An empty address when the file has no folder.
  QUrl AddressOf(const std::filesystem::path& file);
  // The file an address of this profile stands for; empty when it is not one.
  std::filesystem::path FileOf(const QUrl& address) const;

  bool NetworkAllowed() const { return m_allowNetwork; }
  // Requests refused so far (for tests and the status line).
  int RefusedCount() const;

 signals:
  // A request was refused (the address, without its query).
  void Refused(const QUrl& address);

 private:
  bool m_allowNetwork;
  QHash<QString, QString> m_hostOfFolder;  // folder -> host
  PackageSchemeHandler* m_handler;
  PackageRequestGuard* m_guard;
};

// True when the setting lets package pages reach the network (registry value "AllowNetwork" of
// HKEY_CURRENT_USER\Software\QELDA\PackagePages is "1"; off when missing).
bool PackageNetworkAllowed();

}  // namespace package_viewing
