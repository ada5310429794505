// OpenAddress and the download into a working folder.
#include "meridoc/viewer_session.h"

#include <QUrl>
#include <QUrlQuery>

#include <system_error>

#include "common/server_settings.h"
#include "common/working_folder.h"
#include "package_viewing/download_name.h"
#include "package_viewing/http_address.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;

// Sizes are in whole KB by integer division. A total of 0 or less means the size is unknown, so no
// percentage is shown. For example, 5,000,000 of 10,000,000 bytes shows "4882 / 9765 KB (50%)".
QString ProgressText(int64_t received, int64_t total) {
  const int64_t receivedKb = received / 1024;
  if (total <= 0) return QStringLiteral("已下载 %1 KB").arg(receivedKb);
  return QStringLiteral("已下载 %1 / %2 KB (%3%)")
      .arg(receivedKb)
      .arg(total / 1024)
      .arg(received * 100 / total);
}

// Read from the viewer's key at every download, so a changed limit applies to the next download.
int64_t DownloadLimit() {
  return common::ReadDownloadLimit([](std::string_view name) {
    return platform::registry::ReadString(platform::registry::Hive::kCurrentUser,
                                          common::kViewerRegistryKey, name);
  });
}

}  // namespace

QString DisplayAddress(const QString& address) {
  QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid() || url.scheme().isEmpty()) return address;
  url.setUserInfo(QString());
  if (url.hasQuery()) {
    QUrlQuery query(url);
    // The loop runs over the list that queryItems returned, so removing items from `query` does
    // not disturb it. Each name matching "Password" in any case is removed with all of its
    // repeats.
    for (const auto& item : query.queryItems())
      if (item.first.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0)
        query.removeAllQueryItems(item.first);
    url.setQuery(query);
  }
  return url.toString();
}

// m_tempRoot is declared before m_opener, so it copies places.tempRoot before `places` is moved
// into the opener.
ViewerSession::ViewerSession(ViewerSurface& surface, platform::ShellOpener& shell,
                             platform::UserPrompts& prompts, platform::HttpClient& http,
                             OpenerPlaces places, const common::PackageLibrary& library)
    : m_surface(surface),
      m_prompts(prompts),
      m_http(http),
      m_tempRoot(places.tempRoot),
      m_opener(surface, shell, prompts, std::move(places), library) {}

void ViewerSession::OpenCurrent() { m_opener.OpenCurrent(m_currentFile, m_origin); }

std::optional<fs::path> ViewerSession::FetchInto(const QString& address, const fs::path& folder) {
  const QString shown = DisplayAddress(address);
  m_surface.SetTitle(QStringLiteral("正在下载") + shown);
  platform::BusyCursor busy(m_prompts);
  // Set for the whole GetFile call, which IsDownloading reports while the window goes on handling
  // events.
  m_downloading = true;
  std::error_code ignored;
  // The error_code form keeps a folder that cannot be made from throwing here.
  fs::create_directories(folder, ignored);
  QString error;
  // The name comes from the server: it never leaves the folder.
  const std::optional<fs::path> fetched = m_http.GetFile(
      address.toUtf8(), DownloadLimit(),
      [&](const platform::HttpClient::ReplyNaming& naming) {
        // The saved file's path: `folder` joined with a name built from Content-Disposition or the
        // final address; DownloadName keeps only a last path part.
        return folder / package_viewing::DownloadName(naming.contentDisposition,
                                                      QString::fromUtf8(naming.address))
                            .toStdString();
      },
      [this](int64_t received, int64_t total) {
        m_surface.SetStatus(ProgressText(received, total));
      },
      error);
  m_downloading = false;
  // A failure keeps its reason in the status panel: the title line is cleared right after.
  m_surface.SetStatus(fetched ? QString() : QStringLiteral("下载失败：") + error);
  if (!fetched) m_surface.SetTitle(QStringLiteral("下载") + shown + QStringLiteral("失败"));
  busy.Release();
  m_surface.SetTitle(QString());
  // The current file changes only on success. Its origin keeps the shown address, without user
  // information or a password.
  if (fetched) SetCurrentFile(*fetched, MaterialOrigin::Network(shown));
  return fetched;
}

void ViewerSession::OpenAddress(const QString& address) {
  // The address is first taken as a local path. For an HTTP address, this is replaced by the
  // downloaded file or by a fallback path.
  SetCurrentFile(address.toStdString());
  if (package_viewing::IsHttpAddress(address)) {
    std::mt19937 generator = common::SeedWorkingFolderGenerator();
    const std::optional<fs::path> folder = common::MakeWorkingFolderIn(m_tempRoot, generator);
    // A failed download leaves the address's own name, which names no file.
    if (!folder || !FetchInto(address, *folder))
      SetCurrentFile(
          folder.value_or(m_tempRoot) / package_viewing::SafeDownloadName(address).toStdString(),
          MaterialOrigin::Network(DisplayAddress(address)));
  }
  std::error_code error;
  // An error while checking counts as a missing file, so it also gives the message box.
  if (fs::exists(m_currentFile, error)) {
    OpenCurrent();
  } else {
    m_prompts.ShowMessage(
        kPromptCaption, QString::fromStdString(m_currentFile.string()) + QStringLiteral("不存在!"));
  }
}

}  // namespace meridoc
