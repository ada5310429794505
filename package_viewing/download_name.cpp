// Safe names for downloaded files.
#include "package_viewing/download_name.h"

#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <string>

#include "platform/core/code_page.h"

namespace package_viewing {
namespace {

// Counted in UTF-8 bytes, not characters.
constexpr qsizetype kMaxNameBytes = 200;

// Bytes as text: UTF-8 when they are valid UTF-8, else the ANSI code page.
QString DecodeBytes(const QByteArray& bytes) {
  return QString::fromStdString(platform::DecodeTextFile(bytes.toStdString()));
}

QString PercentDecoded(const QString& encoded) {
  // Percent-encoded text is plain ASCII, so toLatin1 loses nothing before decoding.
  return DecodeBytes(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

// What follows the last '/' or '\': a name sent by the server keeps no folder.
QString LastPart(const QString& text) {
  // lastIndexOf gives -1 when there is no separator, so -1 + 1 keeps the whole text. For example,
  // "a/b\\c.pkg" gives "c.pkg".
  const qsizetype separator =
      std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
  return text.mid(separator + 1);
}

// Leading dots are stripped ("..pkg" becomes "pkg"). A separator or control character rejects the
// whole name rather than being replaced.
std::optional<QString> MakeSafe(QString name) {
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  if (name.isEmpty()) return std::nullopt;
  for (const QChar c : name)
    if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c.unicode() < 0x20 ||
        c.unicode() == 0x7f)
      return std::nullopt;
  // Drops one character at a time until the name fits. When the extension, dot included, is 16
  // characters or fewer, the character before the dot goes, so ".pkg" survives; otherwise the last
  // character goes.
  while (name.toUtf8().size() > kMaxNameBytes) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype keep = dot > 0 && name.size() - dot <= 16 ? dot : name.size();
    name.remove(keep - 1, 1);
  }
  return name;
}

// "filename*=UTF-8''%E8%AF%BE.pkg": the charset, an optional language, the encoded bytes.
QString DecodeExtendedValue(const QByteArray& value) {
  // Without two single quotes, the whole value is taken as percent-encoded bytes. The charset
  // before the first quote is matched against "UTF-8" without regard to case.
  const qsizetype first = value.indexOf('\'');
  const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
  if (second < 0) return DecodeBytes(QByteArray::fromPercentEncoding(value));
  const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
  return value.left(first).compare("UTF-8", Qt::CaseInsensitive) == 0 ? QString::fromUtf8(bytes)
                                                                      : DecodeBytes(bytes);
}

// Parsing starts after the first ';', so a header with no ';' yields no name. Keys are lowercased.
// A later repeat of a key overwrites an earlier one. "filename*" wins over "filename".
std::optional<QString> DispositionName(const QByteArray& header) {
  std::optional<QString> plain, extended;
  qsizetype at = header.indexOf(';');  // the disposition type comes first
  while (at >= 0 && at < header.size()) {
    ++at;
    const qsizetype equals = header.indexOf('=', at);
    if (equals < 0) break;
    const QByteArray key = header.mid(at, equals - at).trimmed().toLower();
    QByteArray value;
    at = equals + 1;
    while (at < header.size() && header[at] == ' ') ++at;
    if (at < header.size() && header[at] == '"') {
      // Stops at the closing quote or at the end of the header; a backslash takes the next byte
      // literally.
      for (++at; at < header.size() && header[at] != '"'; ++at) {
        if (header[at] == '\\' && at + 1 < header.size()) ++at;
        value += header[at];
      }
      at = header.indexOf(';', at);
    } else {
      const qsizetype end = header.indexOf(';', at);
      value = header.mid(at, end < 0 ? -1 : end - at).trimmed();
      // With no further ';', end is -1, which ends the loop.
      at = end;
    }
    if (key == "filename*") extended = DecodeExtendedValue(value);
    if (key == "filename") plain = DecodeBytes(value);
  }
  return extended ? extended : plain;
}

// The dot must be neither first nor last: ".pkg" and "a." give false, "a.pkg" gives true.
bool HasExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 && dot + 1 < name.size();
}

std::optional<QString> QueryName(const QUrl& url) {
  const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
  // Scans from the last item back. For "?file=x/y.pkg&id=3", "3" has no extension, so "y.pkg" is
  // returned.
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    const QString name = LastPart(PercentDecoded(item->second));
    if (HasExtension(name)) return name;
  }
  return std::nullopt;
}

// The path's last part; "." and ".." name no file.
std::optional<QString> PathName(const QUrl& url) {
  const QString path = PercentDecoded(url.path(QUrl::FullyEncoded));
  // A path ending in '/' leaves an empty name, which MakeSafe rejects, so the caller falls back.
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (name == QStringLiteral(".") || name == QStringLiteral("..")) return std::nullopt;
  return MakeSafe(name);
}

}  // namespace

// Only the address's path is used here; the query and headers are not consulted.
QString SafeDownloadName(const QString& address) {
  const QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid()) return kFallbackDownloadName;
  return PathName(url).value_or(kFallbackDownloadName);
}

// Tries the names in order (Content-Disposition, then a query value, then the path's last part,
// then kFallbackDownloadName) and moves on whenever a name is missing or unsafe.
QString DownloadName(const QByteArray& contentDisposition, const QString& address) {
  if (const std::optional<QString> named = DispositionName(contentDisposition))
    if (const std::optional<QString> safe = MakeSafe(LastPart(*named))) return *safe;
  const QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid()) return kFallbackDownloadName;
  if (const std::optional<QString> inQuery = QueryName(url))
    if (const std::optional<QString> safe = MakeSafe(*inQuery)) return *safe;
  return PathName(url).value_or(kFallbackDownloadName);
}

}  // namespace package_viewing
