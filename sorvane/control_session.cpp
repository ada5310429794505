// Browse, open, save and destroy for one viewer control.
#include "sorvane/control_session.h"

#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>

#include "common/description_file.h"
#include "common/folder_cleanup.h"
#include "common/server_settings.h"
#include "common/working_folder.h"
#include "package_viewing/download_name.h"
#include "package_viewing/http_address.h"
#include "package_viewing/material_text.h"
#include "platform/registry/registry.h"
#include "sorvane/page_relative.h"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using package_viewing::FileNameText;
using package_viewing::IsHttpAddress;
using package_viewing::MaterialOrigin;
using package_viewing::UpperExtension;

// Upper-cased names shorter than this are refused in OpenPackage: a bare ".PKG" (4 characters)
// fails, "A.PKG" (5) passes.
constexpr qsizetype kShortestPackageName = 5;

QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

QString NotBesideThePageTitle(const QString& name) {
  return QStringLiteral("文件[") + name + QStringLiteral("]不在网页的服务器或文件夹中,不能打开!");
}

// A name a page may not use: a local path or file address says so, anything else (a ".." part)
// is simply not there.
QString RefusedNameTitle(const QString& name) {
  const QString trimmed = name.trimmed();
  // Counted as local: a leading '/' or '\', a "file:" scheme in any case, or a drive letter such
  // as "d:\a.pkg" (second character ':'); surrounding blanks are trimmed first.
  const bool local = trimmed.startsWith(QLatin1Char('/')) ||
                     trimmed.startsWith(QLatin1Char('\\')) ||
                     trimmed.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) ||
                     (trimmed.size() > 1 && trimmed.at(1) == QLatin1Char(':'));
  return local ? NotBesideThePageTitle(name) : package_viewing::MissingFileTitle(name);
}

// Atomic and starting at 1, so each control of a process gets its own id for DownloadTarget.
uint64_t NextControlId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

// Errors, such as a missing or unreadable path, count as not a file.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

// m_workingBase is initialised from m_places, so m_places must be declared before it to hold the
// moved-in value; the base stays cWebTemp until Create or OpenPackage picks another.
ControlSession::ControlSession(ControlSurface& surface, platform::ShellOpener& shell,
                               platform::UserPrompts& prompts, platform::HttpClient& http,
                               ControlPlaces places, const common::PackageLibrary& library)
    : m_surface(surface),
      m_shell(shell),
      m_prompts(prompts),
      m_http(http),
      m_places(std::move(places)),
      m_library(library),
      m_id(NextControlId()),
      m_workingBase(m_places.cWebTemp) {}

bool ControlSession::Create(bool firstControl) {
  // Every control reads the counter; a value that is not a number stops creation with its message
  // in the title and the state unchanged.
  const CounterRead counter = m_counter.ReadAtCreation();
  if (!counter.ok()) {
    SetTitle(QString::fromStdString(NotANumberMessage(counter.badText)));
    return false;
  }
  // Only the first control of a session restarts the counter at 0 and clears the working base and
  // both webtemp folders; a place left empty by a failed mapping is skipped.
  if (firstControl) {
    m_counter.Reset();
    m_workingBase = WorkingBaseAtCreation(m_places);
    for (const fs::path& folder : {m_workingBase, m_places.cWebTemp, m_places.dWebTemp})
      if (!folder.empty()) common::DeleteFolderTree(folder);
  }
  m_state = ContentState::kCreated;
  return true;
}

fs::path ControlSession::DownloadTarget(const QString& extension) const {
  // "temp" and the extension, made this control's own: two controls downloading at once must
  // not write into each other's package.
  const std::string name =
      "temp-" + std::to_string(getpid()) + "-" + std::to_string(m_id) + extension.toStdString();
  // For process 4321 and id 2 with ".PKG" this gives "temp-4321-2.PKG" in the private download
  // folder.
  return m_places.downloadFolder / name;
}

void ControlSession::Browse() {
  const CounterRead counter = m_counter.ReadForBrowse();
  if (!counter.ok()) {
    SetTitle(QString::fromStdString(NotANumberMessage(counter.badText)));
    return;
  }
  const int active = *counter.value;
  // With the limit at 3, a counter of 3 or more refuses the browse before anything is counted.
  if (active >= kMaxActivePackages) {
    SetTitle(kLimitTitle);
    return;
  }
  m_browsing = true;
  m_surface.SetPlayEnabled(false);
  // A copy, as Resolve may rewrite it into an address on the page's server.
  QString address = m_pkgFileName;
  m_shownPackage = address.toStdString();
  const Resolved resolved = Resolve(address);
  // Resolve has already put its reason in the title, and the counter was not raised.
  if (resolved == Resolved::kStop) {
    m_browsing = false;
    return;
  }
  // Counted before the download, which lets other controls browse meanwhile: they must see it.
  m_counter.Write(active + 1);
  // A failed download keeps its message: there is nothing to open.
  const bool ready = resolved == Resolved::kReady || Download(address);
  if (ready) SetTitle(kUnpackingTitle);
  // Save is enabled only when OpenPackage reports success; the counter stays raised either way
  // until Destroy counts it down.
  if (ready && OpenPackage()) {
    m_surface.SetSaveEnabled(true);
    m_surface.SetPlayEnabled(false);
  }
  m_browsing = false;
}

ControlSession::Resolved ControlSession::Resolve(QString& address) {
  const std::optional<QString> page = m_surface.PageAddress();
  m_pageAddress = page.value_or(QString());
  // The origin starts from the page: an http page makes material network-borne; anything else,
  // including no page, makes it local.
  m_origin = IsHttpAddress(m_pageAddress) ? MaterialOrigin::Network(m_pageAddress)
                                          : MaterialOrigin::Local();
  if (IsHttpAddress(address)) {
    // A web page names only what is on its own server.
    if (m_origin.network && !SameServer(m_pageAddress, address)) {
      SetTitle(NotBesideThePageTitle(address));
      return Resolved::kStop;
    }
    m_origin = MaterialOrigin::Network(address);
    return Resolved::kDownload;
  }
  // A full path names a file as it is only for a host without a page; a page names what lies on
  // its server or beside it on disk.
  if (!page && fs::path(address.toStdString()).is_absolute() && IsFile(address.toStdString()))
    return Resolved::kReady;
  if (m_origin.network) {
    const std::optional<QString> onServer = HttpPackageAddress(m_pageAddress, address);
    if (!onServer) {
      SetTitle(RefusedNameTitle(address));
      return Resolved::kStop;
    }
    address = *onServer;
    m_shownPackage = address.toStdString();
    m_origin = MaterialOrigin::Network(address);
    return Resolved::kDownload;
  }
  const std::optional<fs::path> beside = DiskPackagePath(m_pageAddress, address);
  if (!beside) {
    SetTitle(page ? RefusedNameTitle(address) : package_viewing::MissingFileTitle(address));
    return Resolved::kStop;
  }
  if (!IsFile(*beside)) {
    SetTitle(package_viewing::MissingFileTitle(address));
    return Resolved::kStop;
  }
  m_shownPackage = *beside;
  return Resolved::kReady;
}

bool ControlSession::Download(const QString& address) {
  SetTitle(kDownloadingTitle);
  platform::BusyCursor busy(m_prompts);
  std::error_code error;
  // A package left by an earlier browse of this control is removed before the new one is fetched.
  if (!m_downloaded.empty()) fs::remove(m_downloaded, error);
  // The size limit is read from the viewer's registry key through this lookup.
  const int64_t limit = common::ReadDownloadLimit([](std::string_view name) {
    return reg::ReadString(reg::Hive::kCurrentUser, common::kViewerRegistryKey, name);
  });
  QString failure;
  const std::optional<fs::path> fetched = m_http.GetFile(
      address.toUtf8(), limit,
      [this](const platform::HttpClient::ReplyNaming& naming) {
        // Only the extension of the served name counts: it decides how the file is opened.
        const QString name = package_viewing::DownloadName(naming.contentDisposition,
                                                           QString::fromUtf8(naming.address));
        // The served name's extension, if any: "lesson.pkg" gives ".pkg" and so the target
        // "temp-<pid>-<id>.pkg".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const fs::path target = DownloadTarget(dot < 0 ? QString() : name.mid(dot));
        std::error_code ignored;
        fs::remove(target, ignored);
        // Recorded at once, so Destroy and the next download remove this file whatever GetFile
        // then does.
        m_downloaded = target;
        return target;
      },
      {}, failure);
  if (!fetched) {
    // Nothing was written: the shown package names what the address would have given.
    const QString name = package_viewing::SafeDownloadName(address);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    m_downloaded = DownloadTarget(dot < 0 ? QString() : name.mid(dot));
  }
  m_shownPackage = m_downloaded;
  busy.Release();
  // Success clears the title; a failure names the address.
  SetTitle(fetched ? QString() : QStringLiteral("下载") + address + QStringLiteral("失败"));
  return fetched.has_value();
}

bool ControlSession::OpenPackage() {
  SetTitle(QString());
  // Any extension other than ".PKG" goes to OpenNonPackage.
  if (UpperExtension(m_shownPackage) != QStringLiteral(".PKG")) return OpenNonPackage();

  // The description is read from a folder of its own, so controls never share a copy.
  std::mt19937 generator = common::SeedWorkingFolderGenerator();
  QString description;
  // Made under the base chosen before this package's type is known; the folder is deleted right
  // away whether or not extracting and reading worked, and a failure leaves the description empty.
  if (const auto descriptionFolder = common::MakeWorkingFolderIn(m_workingBase, generator)) {
    std::string text;
    if (common::ExtractDescription(m_shownPackage, *descriptionFolder, m_library) &&
        common::ReadDescription(*descriptionFolder / common::kDescriptionFileName,
                                common::kDescriptionSectionHeader, text))
      description = QString::fromStdString(text);
    common::DeleteFolderTree(*descriptionFolder);
  }

  const QString upperName = FileNameText(m_shownPackage).toUpper();
  // Checked on the name only; the state becomes shown, so Destroy still clears this control's
  // files.
  if (upperName.size() < kShortestPackageName) {
    SetTitle(QStringLiteral("素材文件[") + upperName + QStringLiteral("]读取错误！"));
    m_state = ContentState::kShown;
    return false;
  }
  const QString title = package_viewing::IsVersion2Description(description)
                            ? package_viewing::MaterialTitle(description)
                            : package_viewing::kNotVersion2Title;
  SetTitle(title);

  platform::BusyCursor busy(m_prompts);
  // The package's resource type now picks the base, and m_workingBase keeps it for later packages.
  m_workingBase = WorkingBaseFor(description, m_places);
  const std::optional<fs::path> folder = common::MakeWorkingFolderIn(m_workingBase, generator);
  if (!folder) {
    SetTitle(QStringLiteral("无法建立临时文件夹 ") + Text(m_workingBase));
    return false;
  }
  m_workingFolder = *folder;
  fs::path entry;
  // On failure m_workingFolder is already set, so Destroy removes whatever was unpacked.
  if (!common::UnpackPackage(m_shownPackage, m_workingFolder, entry,
                             common::PackageExtensionRule::kAnyCase, m_library))
    return false;
  m_shownFile = entry;
  m_surface.SetDescription(description);
  busy.Release();
  m_surface.SetTitleHint(m_title);
  return DispatchEntry();
}

// Always returns false, so Browse never enables Save for a file opened outside; the picture
// replaces the page whether or not the shell opened it.
bool ControlSession::OpenNonPackage() {
  m_shownFile = m_shownPackage;
  SetTitle(kNotPackageTitle);
  if (!MayHandOutside(QStringLiteral("文件[") + FileNameText(m_shownFile) + QStringLiteral("]"))) {
    SetTitle(QStringLiteral("文件[") + FileNameText(m_shownFile) + QStringLiteral("]没有打开"));
    m_state = ContentState::kShown;
    return false;
  }
  const bool opened = m_shell.Open(m_shownFile);
  m_surface.Navigate(m_places.outsidePicture, false);
  if (!opened) {
    SetTitle(package_viewing::OpenFailedTitle(Text(m_shownFile)));
    return false;
  }
  m_state = ContentState::kHandedOutside;
  m_surface.RequestHostClose();
  return false;
}

bool ControlSession::DispatchEntry() {
  const QString extension = UpperExtension(m_shownFile);
  // Returns false on every path of this branch, whether the shell opened the package or not.
  if (extension == QStringLiteral(".EXE")) {
    SetTitle(kProgramTitle);
    // The package itself goes to the shell, which starts the program packages belong to.
    if (!MayHandOutside(QStringLiteral("素材包[") + FileNameText(m_shownPackage) +
                        QStringLiteral("]中的程序[") + FileNameText(m_shownFile) +
                        QStringLiteral("]"))) {
      SetTitle(QStringLiteral("程序[") + FileNameText(m_shownFile) + QStringLiteral("]没有运行"));
      m_state = ContentState::kShown;
      return false;
    }
    const bool opened = m_shell.Open(m_shownPackage);
    m_surface.Navigate(m_places.outsidePicture, false);
    if (opened) {
      m_state = ContentState::kHandedOutside;
      m_surface.RequestHostClose();
    } else {
      SetTitle(package_viewing::OpenFailedTitle(Text(m_shownFile)));
    }
    return false;
  }
  // A document the browser cannot show (Word, PowerPoint, Flash, ...) goes where a Word
  // document goes.
  if (package_viewing::DecideOpenWay(m_shownFile, package_viewing::MaterialKind::kPackageEntry,
                                     m_origin) != package_viewing::OpenWay::kBrowser)
    return HandEntryOutside();
  // Only here is the entry shown in the browser.
  m_state = ContentState::kShown;
  m_surface.Navigate(m_shownFile, true);
  return true;
}

bool ControlSession::HandEntryOutside() {
  if (!MayHandOutside(QStringLiteral("素材包[") + FileNameText(m_shownPackage) +
                      QStringLiteral("]中的文件[") + FileNameText(m_shownFile) +
                      QStringLiteral("]"))) {
    SetTitle(QStringLiteral("文件[") + FileNameText(m_shownFile) + QStringLiteral("]没有打开"));
    m_state = ContentState::kShown;
    return false;
  }
  // The state is set before the shell is asked, so Destroy leaves the working folder and download
  // in place even when opening fails.
  m_state = ContentState::kHandedOutside;
  if (m_shell.Open(m_shownFile)) {
    m_surface.RequestHostClose();
    return true;
  }
  SetTitle(package_viewing::OpenFailedTitle(Text(m_shownFile)));
  return false;
}

// Local material is handed on without asking; network material needs a yes, with the question
// worded for its origin.
bool ControlSession::MayHandOutside(const QString& what) {
  return !m_origin.network ||
         m_prompts.AskYesNo(kPromptCaption, package_viewing::HandOffQuestion(what, m_origin));
}

void ControlSession::Save() {
  if (m_shownPackage.empty()) return;
  const std::optional<fs::path> target = m_surface.AskSaveFileName(m_places.saveStartFolder);
  if (!target) return;
  std::error_code error;
  // symlink_status makes even a dangling link count as present, so nothing already at the target
  // is overwritten.
  if (fs::exists(fs::symlink_status(*target, error))) {
    SetTitle(QStringLiteral("文件[") + Text(*target) + QStringLiteral("]已存在，没有覆盖"));
    return;
  }
  // With copy_options::none an existing target is an error, not overwritten; after any failure the
  // target path is removed.
  if (!fs::copy_file(m_shownPackage, *target, fs::copy_options::none, error)) {
    fs::remove(*target, error);
    SetTitle(QStringLiteral("文件[") + Text(*target) + QStringLiteral("]保存失败"));
  }
}

void ControlSession::DocumentComplete(const QString& address) {
  // Only an empty address clears the working folder; m_workingFolder keeps its path, which is why
  // Destroy checks that it still exists.
  if (!address.isEmpty() || m_workingFolder.empty()) return;
  common::DeleteFolderTree(m_workingFolder);
}

bool ControlSession::Destroy() {
  m_surface.NavigateBlank();
  std::error_code error;
  // Files handed to another program are left for it; otherwise the working folder and the download
  // are removed.
  if (m_state != ContentState::kHandedOutside) {
    if (!m_workingFolder.empty() && fs::exists(m_workingFolder, error))
      common::DeleteFolderTree(m_workingFolder);
    if (!m_downloaded.empty()) fs::remove(m_downloaded, error);
  }
  // Counted down whether or not this control counted up; a counter at 0 stays 0.
  const CounterRead counter = m_counter.CountDown();
  if (!counter.ok()) SetTitle(QString::fromStdString(NotANumberMessage(counter.badText)));
  return counter.ok();
}

void ControlSession::SetTitle(const QString& text) {
  // Kept so OpenPackage can pass the latest title on as a hint.
  m_title = text;
  m_surface.SetTitle(text);
}

}  // namespace sorvane
