// The open decision and the question before the desktop gets a file from the network.
#include "package_viewing/shell_handoff.h"

#include <QStringList>
#include <QUrl>

#include "package_viewing/material_text.h"

namespace package_viewing {
namespace {

// Single files the viewer shows in its browser; the rest go to the desktop.
const QStringList kSingleFileBrowserTypes = {
    QStringLiteral(".TXT"), QStringLiteral(".PPT"),  QStringLiteral(".DOC"),
    QStringLiteral(".HTM"), QStringLiteral(".HTML"), QStringLiteral(".JPG"),
    QStringLiteral(".GIF"), QStringLiteral(".SWF"),  QStringLiteral(".BMP")};

// What the web engine renders itself: pages, text, pictures and the open sound formats.
const QStringList kEngineTypes = {
    QStringLiteral(".HTM"),   QStringLiteral(".HTML"), QStringLiteral(".SHTML"),
    QStringLiteral(".XHTML"), QStringLiteral(".XML"),  QStringLiteral(".TXT"),
    QStringLiteral(".JPG"),   QStringLiteral(".JPEG"), QStringLiteral(".GIF"),
    QStringLiteral(".PNG"),   QStringLiteral(".BMP"),  QStringLiteral(".WEBP"),
    QStringLiteral(".SVG"),   QStringLiteral(".ICO"),  QStringLiteral(".WAV"),
    QStringLiteral(".OGG"),   QStringLiteral(".WEBM")};

}  // namespace

bool IsWebAddress(const QString& address) {
  const QUrl url(address, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

bool BrowserShows(const QString& upperExtension) { return kEngineTypes.contains(upperExtension); }

OpenWay DecideOpenWay(const std::filesystem::path& file, MaterialKind kind,
                      const MaterialOrigin& origin) {
  if (origin.network && !IsWebAddress(origin.address)) return OpenWay::kRefuse;
  const QString extension = UpperExtension(file);
  const bool listed =
      kind == MaterialKind::kPackageEntry || kSingleFileBrowserTypes.contains(extension);
  if (listed && BrowserShows(extension)) return OpenWay::kBrowser;
  return origin.network ? OpenWay::kAskThenShell : OpenWay::kShell;
}

QString HandOffQuestion(const QString& what, const MaterialOrigin& origin) {
  return what + QStringLiteral("来自网络(") + origin.address +
         QStringLiteral(")，可能含有程序。要交给系统中为它登记的程序打开么？");
}

}  // namespace package_viewing
