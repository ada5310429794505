// Opening the window's current file: a single file goes to the browser or the shell by its
// extension; a package is unpacked into a fresh working folder, its description and title are
// shown and its entry file is dispatched by extension.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

#include "common/package_unpack.h"
#include "meridoc/viewer_surface.h"
#include "package_viewing/material_text.h"
#include "package_viewing/shell_handoff.h"
#include "platform/qt/shell_opener.h"
#include "platform/qt/user_prompts.h"

namespace meridoc {

// The places the opener works with.
struct OpenerPlaces {
  std::filesystem::path tempRoot;        // working folders are made here
  std::filesystem::path descriptionDir;  // the description copy ("c:\pkg.spn") lands here
  std::filesystem::path showingPicture;  // "temp.jpg": shown before a material
  std::filesystem::path outsidePicture;  // "temp1.jpg": shown while another program has it
};

using package_viewing::FileNameText;
using package_viewing::MaterialOrigin;
using package_viewing::MissingFileTitle;
using package_viewing::UpperExtension;

// The caption of the viewer's boxes.
inline const QString kPromptCaption = QStringLiteral("提示");

class MaterialOpener {
 public:
  MaterialOpener(ViewerSurface& surface, platform::ShellOpener& shell,
                 platform::UserPrompts& prompts, OpenerPlaces places,
                 const common::PackageLibrary& library = common::LinkedPackageLibrary());

  // Shows `currentFile`. What came from the network reaches an outside program only after the
  // user agrees; what the network named outside the web is not opened at all.
  void OpenCurrent(const std::filesystem::path& currentFile, const MaterialOrigin& origin);

  // The working folder of the last package open (empty before the first).
  const std::filesystem::path& WorkingFolder() const { return m_workingFolder; }
  // Set once an outside program may still use the working folder; it then outlives the window.
  bool KeepWorkingFolder() const { return m_keep; }
  const std::filesystem::path& ShownFile() const { return m_shownFile; }
  const QString& Title() const { return m_title; }
  const QString& DescriptionText() const { return m_description; }

 private:
  void OpenPackage(const std::filesystem::path& package, const MaterialOrigin& origin);
  void DispatchEntry(const std::filesystem::path& package, const MaterialOrigin& origin);
  // False when the way is refused or the user declines the question about `what`.
  bool MayHandOn(package_viewing::OpenWay way, const QString& what, const MaterialOrigin& origin);

  ViewerSurface& m_surface;
  platform::ShellOpener& m_shell;
  platform::UserPrompts& m_prompts;
  OpenerPlaces m_places;
  const common::PackageLibrary& m_library;

  std::filesystem::path m_workingFolder;
  std::filesystem::path m_shownFile;
  QString m_title;
  QString m_description;
  bool m_keep = false;
};

}  // namespace meridoc
