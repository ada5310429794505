// Listing replies of the material server and the addresses of the network folder.
#include "meridoc/net_listing.h"

#include <QStringList>

#include <string>

#include "platform/core/code_page.h"

namespace meridoc {
namespace {

const QString kBodyMarker = QStringLiteral("#body");
const QString kEndMarker = QStringLiteral("#end##");
const QString kNothing = QStringLiteral("false");
// Five characters of "#body" plus one, so the listing starts 6 characters after the marker's
// start.
constexpr qsizetype kListingOffset = 6;  // the marker and the one character after it
constexpr qsizetype kShortestItem = 3;

// The text between the end of `from` and the first ';' of `item`; a ';' before it gives "".
QString Between(const QString& item, qsizetype fromEnd, qsizetype semicolon) {
  return semicolon > fromEnd ? item.mid(fromEnd, semicolon - fromEnd) : QString();
}

void DropThroughFirstSemicolon(QString& item) {
  const qsizetype semicolon = item.indexOf(QLatin1Char(';'));
  // Without a ';' the item is left whole, so the next field search looks at the same text again.
  if (semicolon >= 0) item.remove(0, semicolon + 1);
}

}  // namespace

bool HasListing(const QString& reply) { return reply.contains(kBodyMarker); }

std::vector<NetEntry> ParseListing(const QString& reply) {
  std::vector<NetEntry> entries;
  const qsizetype body = reply.indexOf(kBodyMarker);
  const qsizetype end = reply.indexOf(kEndMarker);
  // Both markers are found independently. An "#end##" that comes before the body start is rejected
  // by the check below.
  if (body < 0 || end < 0) return entries;
  const qsizetype start = body + kListingOffset;
  if (end <= start) return entries;
  const QString listing = reply.mid(start, end - start);

  QString name;  // carried from item to item
  for (const QString& piece : listing.split(QLatin1Char('$'))) {
    if (piece.size() < kShortestItem) continue;
    QString item = piece;
    const qsizetype dir = item.indexOf(QStringLiteral("dir="));
    const qsizetype semicolon = item.indexOf(QLatin1Char(';'));
    if (dir >= 0 && semicolon >= 0) name = Between(item, dir + 4, semicolon);
    // "false" sets the name but produces no entry. Because the name carries over, this test sees
    // whatever name is current.
    if (!name.isEmpty() && name != kNothing) entries.push_back({EntryIcon::kFolder, name, {}});
    DropThroughFirstSemicolon(item);

    const qsizetype equals = item.indexOf(QLatin1Char('='));
    const qsizetype nextSemicolon = item.indexOf(QLatin1Char(';'));
    if (equals >= 0 && nextSemicolon >= 0) name = Between(item, equals + 1, nextSemicolon);
    DropThroughFirstSemicolon(item);

    const qsizetype url = item.indexOf(QStringLiteral("url="));
    // Without "url=", the rest of the item is used whole as the location.
    if (url >= 0) item = item.mid(url + 4);
    if (!name.isEmpty() && name != kNothing && !item.isEmpty())
      entries.push_back({EntryIcon::kMaterial, name, item});
  }
  return entries;
}

QByteArray PercentEncodeAnsi(const QString& text) {
  const std::u16string utf16(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
  const std::string ansi =
      platform::Utf16ToAnsi(utf16, platform::Unmappable::kReplace).value_or(std::string());
  return QByteArray::fromStdString(ansi).toPercentEncoding();
}

NetFolderAddresses::NetFolderAddresses(const QString& server, const QString& user,
                                       const QString& password) {
  // The server address is the administrator's setting, not user input: taken as it stands.
  m_folderBase =
      "http://" + server.toUtf8() + "/qumax/collect/GetPkg.asp?Username=" + PercentEncodeAnsi(user);
  m_rootRequest = m_folderBase + "&Password=" + PercentEncodeAnsi(password);
}

QByteArray NetFolderAddresses::FolderRequest(const QString& folder) const {
  return m_folderBase + "&dirname=" + PercentEncodeAnsi(folder);
}

QString DecodeReply(const QByteArray& bytes) {
  return QString::fromStdString(platform::DecodeTextFile(bytes.toStdString()));
}

}  // namespace meridoc
