// Requests of the network folder and what they do to the list.
#include "meridoc/net_folder_browser.h"

#include <algorithm>

#include "meridoc/material_opener.h"
#include "package_viewing/shell_handoff.h"

namespace meridoc {

bool NetFolderBrowser::Login(const QString& server, const QString& user, const QString& password,
                             int waitFactor) {
  const NetFolderAddresses addresses(server, user, password);
  // Negative factors are clamped to zero. A factor of 3 gives 1500 ms.
  const std::chrono::milliseconds waitTime = kWaitUnit * std::max(waitFactor, 0);
  QString error;  // a failed request shows as a reply without a listing
  // A failed request reads as an empty reply without "#body", so it takes the same path as a
  // refused login.
  const QString reply =
      DecodeReply(m_http.GetText(addresses.RootRequest(), error).value_or(QByteArray()));
  // The wait runs even when the login fails, before the box appears.
  m_wait(waitTime);
  // State is replaced only after a listing is found. A failed login keeps the earlier login's
  // addresses, entries and path.
  if (!HasListing(reply)) {
    m_prompts.ShowMessage(kPromptCaption, kLoginFailedText);
    return false;
  }
  m_addresses = addresses;
  m_waitTime = waitTime;
  m_entries.clear();
  // A new login starts at its root: levels of an earlier login would put a way back at the root.
  m_folderPath.assign(1, QString());
  Append(reply);
  return true;
}

NetFolderBrowser::Activation NetFolderBrowser::Activate(size_t index) {
  if (index >= m_entries.size()) return {};
  // The entry is copied because GoBack and EnterFolder clear m_entries; a reference into it would
  // dangle.
  const NetEntry entry = m_entries[index];
  switch (entry.icon) {
    case EntryIcon::kMaterial:
      return {MaterialAddress(index)};
    case EntryIcon::kBack:
      GoBack();
      break;
    case EntryIcon::kFolder:
      EnterFolder(entry.name);
      break;
  }
  return {};
}

std::optional<QString> NetFolderBrowser::MaterialAddress(size_t index) {
  if (index >= m_entries.size() || m_entries[index].icon != EntryIcon::kMaterial)
    return std::nullopt;
  const NetEntry& entry = m_entries[index];
  // Only a web address is handed to the window for opening.
  if (package_viewing::IsWebAddress(entry.location)) return entry.location;
  // The server names materials on the web; a path here would open a file of this computer.
  m_prompts.ShowMessage(kPromptCaption, QStringLiteral("素材[") + entry.name +
                                            QStringLiteral("]的地址[") + entry.location +
                                            QStringLiteral("]不是网络地址，不能打开"));
  return std::nullopt;
}

void NetFolderBrowser::Append(const QString& reply) {
  std::vector<NetEntry> more = ParseListing(reply);
  // room is the number of free slots under the cap; min keeps the subtraction from wrapping when
  // the list is already full. Example: 1 back entry plus 5003 listed gives room 4999, the box
  // reports 5004, and 4999 are kept.
  const size_t room = kMaxShownEntries - std::min(m_entries.size(), kMaxShownEntries);
  if (more.size() > room) {
    m_prompts.ShowMessage(kPromptCaption, QStringLiteral("此目录有%1项，只列出前%2项")
                                              .arg(m_entries.size() + more.size())
                                              .arg(kMaxShownEntries));
    more.erase(more.begin() + static_cast<std::ptrdiff_t>(room), more.end());
  }
  m_entries.insert(m_entries.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
}

void NetFolderBrowser::EnterFolder(const QString& folder) {
  QString error;
  const std::optional<QByteArray> bytes = m_http.GetText(m_addresses.FolderRequest(folder), error);
  // A failed request changes nothing: no wait, no box, and the level stays the same.
  if (!bytes) return;
  m_wait(m_waitTime);
  const QString reply = DecodeReply(*bytes);
  // A reply without a listing shows a box and leaves the current level and entries untouched.
  if (!HasListing(reply)) {
    m_prompts.ShowMessage(kPromptCaption, kEmptyFolderText);
    return;
  }
  m_folderPath.push_back(folder);
  m_entries.clear();
  // The way back comes first, at index 0, in every folder below the root.
  m_entries.push_back({EntryIcon::kBack, kBackEntryName, {}});
  Append(reply);
}

void NetFolderBrowser::GoBack() {
  // At the root, with its single empty level, there is nothing to go back to.
  if (m_folderPath.size() <= 1) return;
  // The parent is the second-to-last level. An empty text means the root, which needs the root
  // request carrying the password.
  const QString& parent = m_folderPath[m_folderPath.size() - 2];
  const QByteArray address =
      parent.isEmpty() ? m_addresses.RootRequest() : m_addresses.FolderRequest(parent);
  QString error;
  const std::optional<QByteArray> bytes = m_http.GetText(address, error);
  if (!bytes) return;
  m_wait(m_waitTime);
  const size_t levelsBefore = m_folderPath.size();
  m_folderPath.pop_back();
  m_entries.clear();
  // With two levels before, going back lands at the root, which gets no way back. With three or
  // more, the new level still has a parent.
  if (levelsBefore >= 3) m_entries.push_back({EntryIcon::kBack, kBackEntryName, {}});
  // Unlike EnterFolder, the reply is not checked for a listing; a reply without one leaves the
  // list empty apart from any way back.
  Append(DecodeReply(*bytes));
}

}  // namespace meridoc
