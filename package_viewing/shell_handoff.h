// Where a material goes to be shown: the embedded browser, the desktop's program for its type, the
// desktop's program only after the user agrees, or nowhere. Decided from the file's extension and
// where it came from; the viewer and the viewer control both ask here.
#pragma once

#include <QString>

#include <filesystem>

namespace package_viewing {

// Where a file came from. It travels with the file for as long as the file is the one shown.
struct MaterialOrigin {
  // Came from the network, or was named there (a listing's entry, a web page's package).
  bool network = false;
  // For the network: the address it came from, as it may be shown (no password).
  QString address;

  static MaterialOrigin Local() { return {}; }
  static MaterialOrigin Network(const QString& address) { return {true, address}; }
  bool operator==(const MaterialOrigin&) const = default;
};

enum class OpenWay {
  kBrowser,       // the embedded browser shows it
  kShell,         // the desktop's program for its type
  kAskThenShell,  // the same, once the user has agreed
  kRefuse         // nothing opens it
};

// A single file (the current file itself) or the entry file of a package.
enum class MaterialKind { kSingleFile, kPackageEntry };

// True for an "http://" or "https://" address (the scheme in any letter case).
bool IsWebAddress(const QString& address);

// True when the embedded browser shows files of this upper-cased extension (".HTM") itself.
// Office documents and Flash films are not among them: the engine offers them as downloads.
bool BrowserShows(const QString& upperExtension);

// A single file goes to the browser when its type is one the viewer shows there and the browser
// can; a package entry whenever the browser can. Everything else goes to the desktop, after a
// question when it came from the network. The network naming a place that is not a web address
// (a listing's "url=/usr/bin/id") is refused.
OpenWay DecideOpenWay(const std::filesystem::path& file, MaterialKind kind,
                      const MaterialOrigin& origin);

// The question before the desktop gets a file from the network. `what` names the file
// ("文件[a.doc]", or the entry and its package).
QString HandOffQuestion(const QString& what, const MaterialOrigin& origin);

}  // namespace package_viewing
