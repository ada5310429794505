// OpenAddress and the download into a working folder.
#include "meridoc/viewer_session.h"

#include <QUrl>
#include <QUrlQuery>

#include <system_error>

#include "common/working_folder.h"
#include "package_viewing/download_name.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;

QString ProgressText(int64_t received, int64_t total) {
  const int64_t receivedKb = received / 1024;
  if (total <= 0) return QStringLiteral("已下载 %1 KB").arg(receivedKb);
  return QStringLiteral("已下载 %1 / %2 KB (%3%)")
      .arg(receivedKb)
      .arg(total / 1024)
      .arg(received * 100 / total);
}

}  // namespace

QString DisplayAddress(const QString& address) {
  QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid() || url.scheme().isEmpty()) return address;
  url.setUserInfo(QString());
  if (url.hasQuery()) {
    QUrlQuery query(url);
    for (const auto& item : query.queryItems())
      if (item.first.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0)
        query.removeAllQueryItems(item.first);
    url.setQuery(query);
  }
  return url.toString();
}

bool IsHttpAddress(const QString& address) {
  return address.contains(QStringLiteral("HTTP://"), Qt::CaseInsensitive);
}

ViewerSession::ViewerSession(ViewerSurface& surface, platform::ShellOpener& shell,
                             platform::UserPrompts& prompts, platform::HttpClient& http,
                             OpenerPlaces places, const common::PackageLibrary& library)
    : m_surface(surface),
      m_prompts(prompts),
      m_http(http),
      m_tempRoot(places.tempRoot),
      m_opener(surface, shell, prompts, std::move(places), library) {}

void ViewerSession::OpenCurrent() { m_opener.OpenCurrent(m_currentFile, m_downloaded); }

void ViewerSession::OpenAddress(const QString& address) {
  m_currentFile = address.toStdString();
  m_downloaded = IsHttpAddress(address);
  if (m_downloaded) {
    const QString shown = DisplayAddress(address);
    m_surface.SetTitle(QStringLiteral("正在下载") + shown);
    platform::BusyCursor busy(m_prompts);
    m_downloading = true;
    std::mt19937 generator = common::SeedWorkingFolderGenerator();
    const std::optional<fs::path> folder = common::MakeWorkingFolderIn(m_tempRoot, generator);
    // The name comes from the address: it never leaves the working folder.
    const fs::path target =
        (folder ? *folder : m_tempRoot) / package_viewing::SafeDownloadName(address).toStdString();
    QString error;
    const bool fetched = folder && m_http.GetFile(
                                       address.toUtf8(), target,
                                       [this](int64_t received, int64_t total) {
                                         m_surface.SetStatus(ProgressText(received, total));
                                       },
                                       error);
    m_surface.SetStatus(QString());
    if (!fetched) m_surface.SetTitle(QStringLiteral("下载") + shown + QStringLiteral("失败"));
    m_currentFile = target;
    m_downloading = false;
    busy.Release();
    m_surface.SetTitle(QString());
  }
  std::error_code error;
  if (fs::exists(m_currentFile, error)) {
    OpenCurrent();
  } else {
    m_prompts.ShowMessage(
        kPromptCaption, QString::fromStdString(m_currentFile.string()) + QStringLiteral("不存在!"));
  }
}

}  // namespace meridoc
