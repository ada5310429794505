// OpenCurrent: from the current file to what the browser or the shell shows.
#include "meridoc/material_opener.h"

#include <QStringList>

#include <string>
#include <system_error>

#include "common/description_file.h"
#include "common/working_folder.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;

// Length of the upper-cased file name below which a package is rejected: ".PKG" (4) fails, "A.PKG"
// (5) passes.
constexpr qsizetype kShortestPackageName = 5;

const QString kOpening = QStringLiteral("正在打开素材,请稍候...");
const QString kShellFailedText =
    QStringLiteral("文件打开失败,请确保您安装了QDX浏览器或其它浏览工具!");

using package_viewing::DecideOpenWay;
using package_viewing::MaterialKind;
using package_viewing::OpenWay;

QString NotOpenedTitle(const QString& name) {
  return QStringLiteral("文件[") + name + QStringLiteral("]没有打开");
}

QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

MaterialOpener::MaterialOpener(ViewerSurface& surface, platform::ShellOpener& shell,
                               platform::UserPrompts& prompts, OpenerPlaces places,
                               const common::PackageLibrary& library)
    : m_surface(surface),
      m_shell(shell),
      m_prompts(prompts),
      m_places(std::move(places)),
      m_library(library) {}

// The title is cleared and the tab caption set before any branch, so a path that never sets a
// title leaves it empty. The extension is upper-cased, so ".pkg" and ".Pkg" also go to
// `OpenPackage`.
void MaterialOpener::OpenCurrent(const fs::path& currentFile, const MaterialOrigin& origin) {
  m_surface.SetTitle(QString());
  m_surface.SetTabCaption(FileNameText(currentFile));
  if (UpperExtension(currentFile) == QStringLiteral(".PKG")) {
    OpenPackage(currentFile, origin);
    return;
  }
  // Only single files set `m_shownFile` here; a package sets it only after a successful unpack.
  m_shownFile = currentFile;
  const OpenWay way = DecideOpenWay(m_shownFile, MaterialKind::kSingleFile, origin);
  if (way == OpenWay::kBrowser) {
    // The showing picture is navigated to first, then the file itself.
    m_surface.Navigate(m_places.showingPicture, false);
    m_surface.Navigate(m_shownFile, true);
    return;
  }
  const QString name = FileNameText(m_shownFile);
  // On refusal or a "No", the shell is never called and the title names the file as not opened.
  if (!MayHandOn(way, QStringLiteral("文件[") + name + QStringLiteral("]"), origin)) {
    m_surface.Navigate(m_places.outsidePicture, false);
    m_surface.SetTitle(NotOpenedTitle(name));
    return;
  }
  // On success the title keeps the empty value set at the top.
  const bool opened = m_shell.Open(m_shownFile);
  m_surface.Navigate(m_places.outsidePicture, false);
  if (!opened) {
    m_surface.SetTitle(package_viewing::OpenFailedTitle(Text(m_shownFile)));
    m_prompts.ShowMessage(kPromptCaption, kShellFailedText);
  }
}

void MaterialOpener::OpenPackage(const fs::path& package, const MaterialOrigin& origin) {
  // Each package gets a new working folder from a freshly seeded generator.
  std::mt19937 generator = common::SeedWorkingFolderGenerator();
  const std::optional<fs::path> folder = common::MakeWorkingFolderIn(m_places.tempRoot, generator);
  // On failure `m_workingFolder`, the description and `m_shownFile` keep their earlier values.
  if (!folder) {
    m_surface.SetTitle(QStringLiteral("无法建立临时文件夹 ") + Text(m_places.tempRoot));
    return;
  }
  m_workingFolder = *folder;

  // Only a description this package just wrote counts; an older copy is never shown.
  m_description.clear();
  // Errors go into `error` and are not checked, so a folder that cannot be made does not throw;
  // extraction below then decides.
  std::error_code error;
  fs::create_directories(m_places.descriptionDir, error);
  if (common::ExtractDescription(package, m_places.descriptionDir, m_library)) {
    std::string text;
    if (common::ReadDescription(m_places.descriptionDir / common::kDescriptionFileName,
                                common::kDescriptionSectionHeader, text))
      m_description = QString::fromStdString(text);
  }
  // Set even when empty, so a previous package's description is replaced.
  m_surface.SetDescription(m_description);

  const QString upperName = FileNameText(package).toUpper();
  // A too-short name stops before unpacking, so `m_shownFile` still names the earlier file.
  if (upperName.size() < kShortestPackageName) {
    m_title = QStringLiteral("素材文件[") + upperName + QStringLiteral("]读取错误！");
    m_surface.SetTitle(m_title);
    return;
  }
  // Only a version-2 description supplies the title; anything else, including an empty one, gets
  // the fixed title.
  m_title = package_viewing::IsVersion2Description(m_description)
                ? package_viewing::MaterialTitle(m_description)
                : package_viewing::kNotVersion2Title;
  m_surface.SetTitle(m_title);

  platform::BusyCursor busy(m_prompts);
  m_surface.SetStatus(kOpening);
  fs::path entry;
  // On failure `m_shownFile` is not updated and `m_keep` is untouched.
  if (!common::UnpackPackage(package, m_workingFolder, entry,
                             common::PackageExtensionRule::kAnyCase, m_library))
    return;  // the status keeps its text; the browser keeps what it showed
  m_shownFile = entry;
  m_surface.SetStatus(QString());
  // Released before `DispatchEntry`, which may ask questions and show messages.
  busy.Release();
  m_surface.SetTitleHint(m_title);
  DispatchEntry(package, origin);
}

void MaterialOpener::DispatchEntry(const fs::path& package, const MaterialOrigin& origin) {
  // The same decision as for single files, but with the package-entry kind, so the chosen way can
  // differ for the same extension.
  const OpenWay way = DecideOpenWay(m_shownFile, MaterialKind::kPackageEntry, origin);
  if (way == OpenWay::kBrowser) {
    m_surface.Navigate(m_places.showingPicture, false);
    m_surface.Navigate(m_shownFile, true);
    return;
  }
  const QString extension = UpperExtension(m_shownFile);
  const QString name = FileNameText(m_shownFile);
  const bool program = extension == QStringLiteral(".EXE");
  // Every extension except ".DOC" shows the outside picture before the question; ".DOC" closes the
  // window instead.
  if (extension != QStringLiteral(".DOC")) m_surface.Navigate(m_places.outsidePicture, false);
  if (!MayHandOn(way,
                 QStringLiteral("素材包[") + FileNameText(package) + QStringLiteral("]中的文件[") +
                     name + QStringLiteral("]"),
                 origin)) {
    // An ".EXE" entry gets a "not run" title; every other entry gets the "not opened" title.
    m_surface.SetTitle(program ? QStringLiteral("程序[") + name + QStringLiteral("]没有运行")
                               : NotOpenedTitle(name));
    return;
  }
  // For ".QDX" and ".GSP" `m_keep` stays false, so the working folder is not marked to outlive the
  // window.
  if (extension == QStringLiteral(".QDX")) {
    if (!m_shell.Open(m_shownFile)) {
      m_surface.SetTitle(package_viewing::OpenFailedTitle(name));
      m_prompts.ShowMessage(kPromptCaption,
                            QStringLiteral("文件打开失败,请确保您安装了QDX浏览器!"));
    }
  } else if (extension == QStringLiteral(".GSP")) {
    if (!m_shell.Open(m_shownFile)) {
      m_surface.SetTitle(QStringLiteral("文件[") + name +
                         QStringLiteral("]打开失败,请安装几何画板程序!"));
      m_prompts.ShowMessage(kPromptCaption,
                            QStringLiteral("文件打开失败,请确保您安装了几何画板程序!"));
    }
  } else if (extension == QStringLiteral(".DOC")) {
    m_keep = true;  // the word processor still reads from the working folder after we close
    if (!m_shell.Open(m_shownFile))
      m_prompts.ShowMessage(kPromptCaption, QStringLiteral("WORD2000没有安装或有错误"));
    // The window is closed whether or not the shell open succeeded.
    m_surface.CloseWindow();
  } else {
    // A program, or a document the browser cannot show: the outside program reads it from the
    // working folder, which must outlive the window.
    m_keep = true;
    // A failed program gets only a title; other files also get a message box.
    if (!m_shell.Open(m_shownFile)) {
      m_surface.SetTitle(package_viewing::OpenFailedTitle(program ? name : Text(m_shownFile)));
      if (!program) m_prompts.ShowMessage(kPromptCaption, kShellFailedText);
    }
  }
}

// `kRefuse` shows a message naming the address and returns false; `kAskThenShell` returns the
// user's answer; any other way returns true without asking.
bool MaterialOpener::MayHandOn(OpenWay way, const QString& what, const MaterialOrigin& origin) {
  if (way == OpenWay::kRefuse) {
    m_prompts.ShowMessage(kPromptCaption, what + QStringLiteral("的地址[") + origin.address +
                                              QStringLiteral("]不是网络地址，不能打开"));
    return false;
  }
  return way != OpenWay::kAskThenShell ||
         m_prompts.AskYesNo(kPromptCaption, package_viewing::HandOffQuestion(what, origin));
}

}  // namespace meridoc
