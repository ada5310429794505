// The viewer control's own logic, without widgets: creation and the first-control clean-up,
// Browse (resolving PkgFileName against the hosting page, downloading, unpacking, dispatching the
// entry), saving a copy, the blank document and destruction. The form `TSorvanX` calls it from
// its handlers; tests drive it with a recording surface.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/package_unpack.h"
#include "package_viewing/shell_handoff.h"
#include "platform/qt/http_client.h"
#include "platform/qt/shell_opener.h"
#include "platform/qt/user_prompts.h"
#include "sorvane/active_counter.h"
#include "sorvane/control_places.h"
#include "sorvane/control_surface.h"

namespace sorvane {

// The content state of a control.
enum class ContentState {
  kCreated = 1,       // nothing shown yet
  kShown = 2,         // something shown in the browser, or an error reported
  kHandedOutside = 9  // a document or program went to an outside program
};

// The texts of the title line.
inline const QString kLimitTitle = QStringLiteral("同时只能浏览三条素材，请<关闭>其他素材浏览窗口");
inline const QString kDownloadingTitle = QStringLiteral("正在下载Pkg包......");
inline const QString kUnpackingTitle = QStringLiteral("正在解包......");
inline const QString kNotPackageTitle = QStringLiteral("非PKG文件在外部打开!");
inline const QString kProgramTitle = QStringLiteral("EXE文件在外部打开!");
inline const QString kPromptCaption = QStringLiteral("提示");

class ControlSession {
 public:
  ControlSession(ControlSurface& surface, platform::ShellOpener& shell,
                 platform::UserPrompts& prompts, platform::HttpClient& http, ControlPlaces places,
                 const common::PackageLibrary& library = common::LinkedPackageLibrary());

  // ActiveFormCreate's work on the counter and the folders. `firstControl`: no other live
  // control of this user exists; the counter then restarts at 0 and the working base, "c:\webtemp"
  // and "d:\webtemp" are emptied away. False (nothing else done) when "CurActive" is not a
  // number.
  bool Create(bool firstControl);

  // `PkgFileName`, which is also the form's caption.
  const QString& PkgFileName() const { return m_pkgFileName; }
  void SetPkgFileName(const QString& name) { m_pkgFileName = name; }

  // The browse button's work. Returns once the package is shown or handed on, or the attempt
  // failed with its message in the title line.
  void Browse();
  // Opens the shown package and dispatches its entry. True when something is shown.
  bool OpenPackage();
  // The save button: copies the shown package to a file the user names; an existing file is
  // kept and the title line says so.
  void Save();
  // The browser finished a document; the blank one means the working folder is no longer shown.
  void DocumentComplete(const QString& address);
  // The control goes away: blank browser, working folder deleted (unless an outside program has
  // it), the counter down by one. False when "CurActive" is not a number (then not updated).
  bool Destroy();

  // True while Browse runs (the host's events keep flowing during a download).
  bool IsBrowsing() const { return m_browsing; }
  ContentState State() const { return m_state; }
  const std::filesystem::path& ShownPackage() const { return m_shownPackage; }
  const std::filesystem::path& ShownFile() const { return m_shownFile; }
  const std::filesystem::path& WorkingFolder() const { return m_workingFolder; }
  const std::filesystem::path& WorkingBase() const { return m_workingBase; }
  const QString& Title() const { return m_title; }
  const ControlPlaces& Places() const { return m_places; }
  const package_viewing::MaterialOrigin& Origin() const { return m_origin; }
  // This control's own download file for a name with `extension` (".pkg").
  std::filesystem::path DownloadTarget(const QString& extension) const;

 private:
  enum class Resolved { kReady, kDownload, kStop };
  Resolved Resolve(QString& address);
  bool Download(const QString& address);
  bool OpenNonPackage();
  bool DispatchEntry();
  // Asks before a file the page brought in goes to an outside program. `what` names it.
  bool MayHandOutside(const QString& what);
  // The entry goes to the desktop's program for it; the host window closes when it started.
  bool HandEntryOutside();
  void SetTitle(const QString& text);

  ControlSurface& m_surface;
  platform::ShellOpener& m_shell;
  platform::UserPrompts& m_prompts;
  platform::HttpClient& m_http;
  ControlPlaces m_places;
  const common::PackageLibrary& m_library;
  ActiveCounter m_counter;
  const uint64_t m_id;  // tells this control's downloads from other controls' ones

  QString m_pkgFileName;
  QString m_pageAddress;  // as the site reported it at the last browse
  std::filesystem::path m_shownPackage;
  std::filesystem::path m_shownFile;
  std::filesystem::path m_workingFolder;
  std::filesystem::path m_workingBase;
  std::filesystem::path m_downloaded;  // this control's download, removed with it
  QString m_title;
  ContentState m_state = ContentState::kCreated;
  // Where the package came from: the web when a page named it or it was downloaded.
  package_viewing::MaterialOrigin m_origin;
  bool m_browsing = false;
};

}  // namespace sorvane
