// Requests of the network folder and what they do to the list.
#include "meridoc/net_folder_browser.h"

#include <algorithm>

#include "meridoc/material_opener.h"

namespace meridoc {
namespace {

void Append(std::vector<NetEntry>& entries, const std::vector<NetEntry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
}

}  // namespace

bool NetFolderBrowser::Login(const QString& server, const QString& user, const QString& password,
                             int waitFactor) {
  const NetFolderAddresses addresses(server, user, password);
  const std::chrono::milliseconds waitTime = kWaitUnit * std::max(waitFactor, 0);
  QString error;  // a failed request shows as a reply without a listing
  const QString reply =
      DecodeReply(m_http.GetText(addresses.RootRequest(), error).value_or(QByteArray()));
  m_wait(waitTime);
  if (!HasListing(reply)) {
    m_prompts.ShowMessage(kPromptCaption, kLoginFailedText);
    return false;
  }
  m_addresses = addresses;
  m_waitTime = waitTime;
  m_entries.clear();
  // A new login starts at its root: levels of an earlier login would put a way back at the root.
  m_folderPath.assign(1, QString());
  Append(m_entries, ParseListing(reply));
  return true;
}

NetFolderBrowser::Activation NetFolderBrowser::Activate(size_t index) {
  if (index >= m_entries.size()) return {};
  const NetEntry entry = m_entries[index];
  switch (entry.icon) {
    case EntryIcon::kMaterial:
      return {entry.location};
    case EntryIcon::kBack:
      GoBack();
      break;
    case EntryIcon::kFolder:
      EnterFolder(entry.name);
      break;
  }
  return {};
}

void NetFolderBrowser::EnterFolder(const QString& folder) {
  QString error;
  const std::optional<QByteArray> bytes = m_http.GetText(m_addresses.FolderRequest(folder), error);
  if (!bytes) return;
  m_wait(m_waitTime);
  const QString reply = DecodeReply(*bytes);
  if (!HasListing(reply)) {
    m_prompts.ShowMessage(kPromptCaption, kEmptyFolderText);
    return;
  }
  m_folderPath.push_back(folder);
  m_entries.clear();
  m_entries.push_back({EntryIcon::kBack, kBackEntryName, {}});
  Append(m_entries, ParseListing(reply));
}

void NetFolderBrowser::GoBack() {
  if (m_folderPath.size() <= 1) return;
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
  if (levelsBefore >= 3) m_entries.push_back({EntryIcon::kBack, kBackEntryName, {}});
  Append(m_entries, ParseListing(DecodeReply(*bytes)));
}

}  // namespace meridoc
