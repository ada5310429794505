// The folders the viewer control works in: the two "webtemp" folders, the base of the system
// folder, the description copy, the private download folder and the picture shown while another
// program has the material. Working folders are made under a base chosen by the package's
// resource type.
#pragma once

#include <QString>

#include <filesystem>

namespace sorvane {

struct ControlPlaces {
  std::filesystem::path cWebTemp;         // "c:\webtemp\"
  std::filesystem::path dWebTemp;         // "d:\webtemp\"
  std::filesystem::path systemShellRoot;  // "<system folder>\SHELLEXTT\ROOT\"
  std::filesystem::path descriptionCopy;  // "c:\pkg.spn", left by the viewer
  std::filesystem::path downloadFolder;   // the user's private temporary folder
  std::filesystem::path outsidePicture;   // "temp1.jpg"
  std::filesystem::path saveStartFolder;  // "c:\"
};

// The places of this user (platform/core/user_folders.h). `outsidePicture` is looked for beside
// the host program, then among the viewer's installed pictures.
ControlPlaces StandardControlPlaces();

// The base of working folders for a description text (UTF-8): the two characters after
// "资源类型=", upper-cased, "MT" or "SH" give "c:\webtemp\", any other type the system
// folder's "SHELLEXTT\ROOT\", and a text without the key "c:\webtemp\".
std::filesystem::path WorkingBaseFor(const QString& description, const ControlPlaces& places);

// The base a new control works out at creation, from the description copy "c:\pkg.spn" (its
// "[2.0]" section); "c:\webtemp\" is made when that is the base.
std::filesystem::path WorkingBaseAtCreation(const ControlPlaces& places);

}  // namespace sorvane
