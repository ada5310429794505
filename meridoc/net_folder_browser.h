// The network material folder: logging in to the material server, listing a level, entering a
// folder and going back, one request at a time with the settled wait after each.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "meridoc/net_listing.h"
#include "platform/qt/http_client.h"
#include "platform/qt/user_prompts.h"

namespace meridoc {

inline const QString kLoginFailedText =
    QStringLiteral("请检查素材库服务器连接是否正常，帐户密码是否正确");
inline const QString kEmptyFolderText = QStringLiteral("此目录为空！");

class NetFolderBrowser {
 public:
  // Waits the given time while the window keeps handling events.
  using Wait = std::function<void(std::chrono::milliseconds)>;
  static constexpr std::chrono::milliseconds kWaitUnit{500};
  // A level lists at most this many entries; a box says how many more there were.
  static constexpr size_t kMaxShownEntries = 5000;

  NetFolderBrowser(platform::HttpClient& http, platform::UserPrompts& prompts, Wait wait)
      : m_http(http), m_prompts(prompts), m_wait(std::move(wait)) {}

  // Logs in and lists the root. Without a listing in the reply the box kLoginFailedText appears
  // and the entries stay as they were. `waitFactor` counts units of 500 ms.
  bool Login(const QString& server, const QString& user, const QString& password, int waitFactor);

  // What a double-click on entry `index` asks the window to do.
  struct Activation {
    std::optional<QString> openAddress;  // a material: OpenAddress(location)
  };
  // Enters a folder, goes back, or names the material to open. Out-of-range: nothing.
  Activation Activate(size_t index);
  // The location of material entry `index` when it is a web address. Any other location (a local
  // path the server named) gives a box and nullopt, as does an entry that is no material.
  std::optional<QString> MaterialAddress(size_t index);

  const std::vector<NetEntry>& Entries() const { return m_entries; }
  // One text per level entered; the root is an empty text.
  const std::vector<QString>& FolderPath() const { return m_folderPath; }

 private:
  void EnterFolder(const QString& folder);
  void GoBack();
  // Adds a listing's entries, up to the cap.
  void Append(const QString& reply);

  platform::HttpClient& m_http;
  platform::UserPrompts& m_prompts;
  Wait m_wait;
  NetFolderAddresses m_addresses;
  std::chrono::milliseconds m_waitTime{0};
  std::vector<NetEntry> m_entries;
  std::vector<QString> m_folderPath;
};

}  // namespace meridoc
