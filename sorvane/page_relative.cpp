// Resolving a package name against the hosting page.
#include "sorvane/page_relative.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// The parts of a relative name, separated by '/' or '\'; nullopt when it could leave its folder.
std::optional<QStringList> RelativeParts(const QString& name) {
  // Backslashes count as separators, so "m\x.pkg" and "m/x.pkg" give the same parts ["m",
  // "x.pkg"].
  QString slashed = name;
  slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (slashed.isEmpty() || slashed.startsWith(QLatin1Char('/'))) return std::nullopt;
  // A drive ("c:") or a scheme ("file:") makes the name absolute.
  if (slashed.contains(QLatin1Char(':'))) return std::nullopt;
  // Empty parts from doubled slashes are dropped: "a//b.pkg" gives ["a", "b.pkg"]; a "." part is
  // kept and stays in the same folder.
  const QStringList parts = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& part : parts)
    if (part == QStringLiteral("..")) return std::nullopt;
  if (parts.isEmpty()) return std::nullopt;
  return parts;
}

}  // namespace

QString HttpPageFolder(const QString& pageAddress) {
  QString address = pageAddress.trimmed();
  const qsizetype cut = address.indexOf(QRegularExpression(QStringLiteral("[?#]")));
  if (cut >= 0) address.truncate(cut);
  const qsizetype scheme = address.indexOf(QStringLiteral("://"));
  const qsizetype pathStart = address.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
  if (pathStart < 0) return address + QLatin1Char('/');
  return address.left(address.lastIndexOf(QLatin1Char('/')) + 1);
}

QString HttpPageOrigin(const QString& pageAddress) {
  const QString folder = HttpPageFolder(pageAddress);
  const qsizetype scheme = folder.indexOf(QStringLiteral("://"));
  return folder.left(folder.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3));
}

std::optional<QString> HttpPackageAddress(const QString& pageAddress, const QString& name) {
  // The encoded checks run on the whole lowercased name, so "%2E%2E" is refused just as "%2e%2e"
  // is.
  const QString lower = name.toLower();
  for (const char* encoded : {"%2e", "%2f", "%5c", "%00"})
    if (lower.contains(QLatin1String(encoded))) return std::nullopt;
  QString trimmed = name.trimmed();
  trimmed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // "/x.pkg" is on the page's server; "//host/x.pkg" would be on another one.
  const bool fromRoot =
      trimmed.startsWith(QLatin1Char('/')) && !trimmed.startsWith(QStringLiteral("//"));
  // A root name loses its first '/' before the checks; "//host/x.pkg" keeps both and RelativeParts
  // refuses it for its leading '/'.
  const std::optional<QStringList> parts = RelativeParts(fromRoot ? trimmed.mid(1) : trimmed);
  if (!parts) return std::nullopt;
  const QString base =
      fromRoot ? HttpPageOrigin(pageAddress) + QLatin1Char('/') : HttpPageFolder(pageAddress);
  return base + parts->join(QLatin1Char('/'));
}

bool SameServer(const QString& pageAddress, const QString& address) {
  const QUrl page(pageAddress.trimmed());
  const QUrl other(address.trimmed());
  return page.isValid() && other.isValid() && !page.host().isEmpty() &&
         page.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
         page.host().compare(other.host(), Qt::CaseInsensitive) == 0 &&
         page.port(80) == other.port(80);
}

std::optional<fs::path> DiskPackagePath(const QString& pageAddress, const QString& name) {
  const QString page = pageAddress.trimmed();
  QString local;
  // A "file:" page is turned into a local path, and a page starting with '/' is a path already;
  // anything else, such as an http page, gives nullopt.
  if (page.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
    local = QUrl(page).toLocalFile();
  else if (page.startsWith(QLatin1Char('/')))
    local = page;
  if (local.isEmpty()) return std::nullopt;
  const std::optional<QStringList> parts = RelativeParts(name.trimmed());
  if (!parts) return std::nullopt;
  fs::path path = fs::path(local.toStdString()).parent_path();
  for (const QString& part : *parts) path /= part.toStdString();
  return path;
}

}  // namespace sorvane
