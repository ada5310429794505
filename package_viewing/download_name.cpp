// Safe names for downloaded files.
#include "package_viewing/download_name.h"

#include <QUrl>

namespace package_viewing {
namespace {

constexpr qsizetype kMaxNameBytes = 200;

}  // namespace

QString SafeDownloadName(const QString& address) {
  const QUrl url(address, QUrl::TolerantMode);
  QString path = url.isValid() ? url.path(QUrl::FullyDecoded) : QString();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  QString name = path.mid(slash + 1);
  bool usable = !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..");
  for (const QChar c : name)
    if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c.unicode() < 0x20 ||
        c.unicode() == 0x7f)
      usable = false;
  if (!usable) return kFallbackDownloadName;
  while (name.toUtf8().size() > kMaxNameBytes) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype keep = dot > 0 && name.size() - dot <= 16 ? dot : name.size();
    name.remove(keep - 1, 1);
  }
  return name;
}

}  // namespace package_viewing
