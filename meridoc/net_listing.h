// The network material folder's requests and replies: the addresses sent to the material server
// and the listing reply it answers with.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace meridoc {

// Icons of the viewer's small-image list that the lists carry.
enum class EntryIcon { kFolder = 8, kMaterial = 9, kBack = 10 };

struct NetEntry {
  EntryIcon icon;
  QString name;
  QString location;  // materials only
  bool operator==(const NetEntry&) const = default;
};

// The text of the way back to the parent folder.
inline const QString kBackEntryName = QStringLiteral("返回...");

// True when the reply carries a listing marker ("#body").
bool HasListing(const QString& reply);

// The entries of a listing reply, in reply order: the text from 6 characters after the first
// "#body" to just before the first "#end##" (nothing when either is missing), cut at every "$";
// items under 3 characters are ignored. Each item reads "dir=" folder ";" key "=" material ";"
// "url=" location, where "false" stands for no folder or no material; a name missing from an item
// is carried over from the item before it.
std::vector<NetEntry> ParseListing(const QString& reply);

// Query-string encoding of a text the server decodes as ANSI bytes: the text in the ANSI code page
// (characters it lacks become '?'), every byte other than letters, digits and "-._~" as %XX.
QByteArray PercentEncodeAnsi(const QString& text);

// The addresses of one login: "http://" + server + "/qumax/collect/GetPkg.asp?Username=" + user,
// with "&Password=" + password for the root listing and "&dirname=" + folder for a folder. The
// password lives only in the root request: it is never shown.
class NetFolderAddresses {
 public:
  NetFolderAddresses() = default;
  NetFolderAddresses(const QString& server, const QString& user, const QString& password);

  const QByteArray& RootRequest() const { return m_rootRequest; }
  const QByteArray& FolderBase() const { return m_folderBase; }
  QByteArray FolderRequest(const QString& folder) const;

 private:
  QByteArray m_rootRequest;
  QByteArray m_folderBase;
};

// A reply's bytes as text: ANSI code page (UTF-8 when the bytes are valid UTF-8).
QString DecodeReply(const QByteArray& bytes);

}  // namespace meridoc
