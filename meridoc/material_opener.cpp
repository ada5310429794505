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

// Single files the browser shows itself; everything else goes to the shell.
const QStringList kBrowserExtensions = {
    QStringLiteral(".TXT"), QStringLiteral(".PPT"),  QStringLiteral(".DOC"),
    QStringLiteral(".HTM"), QStringLiteral(".HTML"), QStringLiteral(".JPG"),
    QStringLiteral(".GIF"), QStringLiteral(".SWF"),  QStringLiteral(".BMP")};
constexpr qsizetype kShortestPackageName = 5;

const QString kOpening = QStringLiteral("正在打开素材,请稍候...");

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

void MaterialOpener::OpenCurrent(const fs::path& currentFile, bool downloaded) {
  m_surface.SetTitle(QString());
  m_surface.SetTabCaption(FileNameText(currentFile));
  if (UpperExtension(currentFile) == QStringLiteral(".PKG")) {
    OpenPackage(currentFile, downloaded);
    return;
  }
  m_shownFile = currentFile;
  if (kBrowserExtensions.contains(UpperExtension(currentFile))) {
    m_surface.Navigate(m_places.showingPicture, false);
    m_surface.Navigate(m_shownFile, true);
    return;
  }
  // A program that came over the network is not started behind the user's back.
  if (downloaded && UpperExtension(currentFile) == QStringLiteral(".EXE") &&
      !m_prompts.AskYesNo(kPromptCaption,
                          QStringLiteral("素材[") + FileNameText(currentFile) +
                              QStringLiteral("]是从网络下载的程序，要运行它么？"))) {
    m_surface.Navigate(m_places.outsidePicture, false);
    return;
  }
  const bool opened = HandToShell(m_shownFile);
  m_surface.Navigate(m_places.outsidePicture, false);
  if (!opened) {
    m_surface.SetTitle(package_viewing::OpenFailedTitle(Text(m_shownFile)));
    m_prompts.ShowMessage(kPromptCaption,
                          QStringLiteral("文件打开失败,请确保您安装了QDX浏览器或其它浏览工具!"));
  }
}

void MaterialOpener::OpenPackage(const fs::path& package, bool downloaded) {
  std::mt19937 generator = common::SeedWorkingFolderGenerator();
  const std::optional<fs::path> folder = common::MakeWorkingFolderIn(m_places.tempRoot, generator);
  if (!folder) {
    m_surface.SetTitle(QStringLiteral("无法建立临时文件夹 ") + Text(m_places.tempRoot));
    return;
  }
  m_workingFolder = *folder;

  // Only a description this package just wrote counts; an older copy is never shown.
  m_description.clear();
  std::error_code error;
  fs::create_directories(m_places.descriptionDir, error);
  if (common::ExtractDescription(package, m_places.descriptionDir, m_library)) {
    std::string text;
    if (common::ReadDescription(m_places.descriptionDir / common::kDescriptionFileName,
                                common::kDescriptionSectionHeader, text))
      m_description = QString::fromStdString(text);
  }
  m_surface.SetDescription(m_description);

  const QString upperName = FileNameText(package).toUpper();
  if (upperName.size() < kShortestPackageName) {
    m_title = QStringLiteral("素材文件[") + upperName + QStringLiteral("]读取错误！");
    m_surface.SetTitle(m_title);
    return;
  }
  m_title = package_viewing::IsVersion2Description(m_description)
                ? package_viewing::MaterialTitle(m_description)
                : package_viewing::kNotVersion2Title;
  m_surface.SetTitle(m_title);

  platform::BusyCursor busy(m_prompts);
  m_surface.SetStatus(kOpening);
  fs::path entry;
  if (!common::UnpackPackage(package, m_workingFolder, entry,
                             common::PackageExtensionRule::kAnyCase, m_library))
    return;  // the status keeps its text; the browser keeps what it showed
  m_shownFile = entry;
  m_surface.SetStatus(QString());
  busy.Release();
  m_surface.SetTitleHint(m_title);
  DispatchEntry(downloaded);
}

void MaterialOpener::DispatchEntry(bool downloaded) {
  const QString extension = UpperExtension(m_shownFile);
  const QString name = FileNameText(m_shownFile);
  if (extension == QStringLiteral(".EXE")) {
    m_surface.Navigate(m_places.outsidePicture, false);
    if (downloaded &&
        !m_prompts.AskYesNo(kPromptCaption, QStringLiteral("素材包是从网络下载的，其中的程序[") +
                                                name + QStringLiteral("]要运行么？"))) {
      m_surface.SetTitle(QStringLiteral("程序[") + name + QStringLiteral("]没有运行"));
      return;
    }
    m_keep = true;
    if (!HandToShell(m_shownFile)) m_surface.SetTitle(package_viewing::OpenFailedTitle(name));
  } else if (extension == QStringLiteral(".QDX")) {
    m_surface.Navigate(m_places.outsidePicture, false);
    if (!HandToShell(m_shownFile)) {
      m_surface.SetTitle(package_viewing::OpenFailedTitle(name));
      m_prompts.ShowMessage(kPromptCaption,
                            QStringLiteral("文件打开失败,请确保您安装了QDX浏览器!"));
    }
  } else if (extension == QStringLiteral(".GSP")) {
    m_surface.Navigate(m_places.outsidePicture, false);
    if (!HandToShell(m_shownFile)) {
      m_surface.SetTitle(QStringLiteral("文件[") + name +
                         QStringLiteral("]打开失败,请安装几何画板程序!"));
      m_prompts.ShowMessage(kPromptCaption,
                            QStringLiteral("文件打开失败,请确保您安装了几何画板程序!"));
    }
  } else if (extension == QStringLiteral(".DOC")) {
    m_keep = true;  // the word processor still reads from the working folder after we close
    if (!HandToShell(m_shownFile))
      m_prompts.ShowMessage(kPromptCaption, QStringLiteral("WORD2000没有安装或有错误"));
    m_surface.CloseWindow();
  } else {
    m_surface.Navigate(m_places.showingPicture, false);
    m_surface.Navigate(m_shownFile, true);
  }
}

bool MaterialOpener::HandToShell(const fs::path& file) { return m_shell.Open(file); }

}  // namespace meridoc
