// The embedded web browser `wb1`. The only class of the viewer that sees Qt WebEngine, so the rest
// of the program compiles without its headers.
#pragma once

#include <QUrl>
#include <QWidget>

#include <filesystem>

class QWebEngineView;
class QWebEngineProfile;

namespace package_viewing {
class PackagePages;
}

namespace meridoc {

class BrowserPane final : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserPane(QWidget* parent = nullptr);
  ~BrowserPane() override;

  // Shows a local file, which reaches only the files of its folder (no other file, no network
  // unless the setting allows it); with `bypassCache` the file is read fresh from disk (the
  // window's profile keeps no disk cache, and its memory cache is dropped first).
  void NavigateFile(const std::filesystem::path& file, bool bypassCache);
  // Releases the shown document.
  void NavigateBlank();
  // Opens `url` in a browser window of its own.
  void OpenInNewWindow(const QUrl& url);
  void Back();
  void Forward();
  void Stop();
  void Reload();
  QUrl Url() const;

 signals:
  // The document-complete event.
  void LoadFinished(bool ok);

 private:
  QWebEngineProfile* m_profile;
  package_viewing::PackagePages* m_pages;
  QWebEngineView* m_view;
};

}  // namespace meridoc
