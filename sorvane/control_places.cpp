// Where the viewer control keeps its files.
#include "sorvane/control_places.h"

#include <system_error>

#include "common/description_file.h"
#include "platform/core/user_folders.h"

namespace sorvane {
namespace fs = std::filesystem;

ControlPlaces StandardControlPlaces() {
  ControlPlaces places;
  // A drive path that cannot be mapped leaves its place as an empty path.
  places.cWebTemp = platform::MapDrivePath("c:\\webtemp\\").value_or(fs::path());
  places.dWebTemp = platform::MapDrivePath("d:\\webtemp\\").value_or(fs::path());
  places.systemShellRoot = platform::SystemFolder() / "SHELLEXTT" / "ROOT";
  places.descriptionCopy = platform::MapDrivePath("c:\\pkg.spn").value_or(fs::path());
  places.downloadFolder = platform::TempFolder().value_or(fs::path());
  places.saveStartFolder = platform::MapDrivePath("c:\\").value_or(fs::path());
  // The host program's folder first, as the picture ships with the browser; then the viewer's
  // installed picture of the same name.
  const fs::path beside = platform::ProgramFolder() / "temp1.jpg";
  // The error_code form makes an unreadable location count as missing instead of throwing; with
  // neither picture found, outsidePicture stays empty.
  std::error_code error;
  if (fs::exists(beside, error)) {
    places.outsidePicture = beside;
  } else if (const auto data = platform::InstalledDataFolder("meridoc")) {
    places.outsidePicture = *data / "temp1.jpg";
  }
  return places;
}

fs::path WorkingBaseFor(const QString& description, const ControlPlaces& places) {
  const QString key = QStringLiteral("资源类型=");
  const qsizetype at = description.indexOf(key);
  if (at < 0) return places.cWebTemp;
  // Up to two characters after the key, upper-cased: "资源类型=sh" gives "SH" and so cWebTemp;
  // "资源类型=x" gives "X" and so systemShellRoot.
  const QString type = description.mid(at + key.size(), 2).toUpper();
  if (type == QStringLiteral("MT") || type == QStringLiteral("SH")) {
    std::error_code error;
    // Only this branch makes the folder, and a failure to make it is ignored; text without the key
    // returns cWebTemp without making it.
    fs::create_directories(places.cWebTemp, error);
    return places.cWebTemp;
  }
  return places.systemShellRoot;
}

fs::path WorkingBaseAtCreation(const ControlPlaces& places) {
  std::string text;
  // A failed read may leave partial text, so it is cleared; empty text has no key and so gives
  // cWebTemp.
  if (!common::ReadDescription(places.descriptionCopy, common::kDescriptionSectionHeader, text))
    text.clear();
  return WorkingBaseFor(QString::fromStdString(text), places);
}

}  // namespace sorvane
