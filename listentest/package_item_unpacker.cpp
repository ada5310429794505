// Unpacking items through the package content helpers.
#include "listentest/package_item_unpacker.h"

#include <string>
#include <system_error>

#include "common/folder_cleanup.h"
#include "listentest/tool_files.h"

namespace listentest {

namespace fs = std::filesystem;

std::optional<fs::path> PackageItemUnpacker::NewItemFolder() {
  std::error_code error;
  fs::create_directories(m_unpackFolder, error);
  if (error) return std::nullopt;
  // Creating the folder is what claims its number: one that exists already is passed over.
  for (;;) {
    const fs::path folder = m_unpackFolder / std::to_string(m_nextFolder++);
    if (fs::create_directory(folder, error)) return folder;
    if (error && error != std::errc::file_exists) return std::nullopt;
  }
}

std::optional<QString> PackageItemUnpacker::Unpack(const QString& file) {
  const fs::path path = ToPath(file);
  const auto rule = common::PackageExtensionRule::kExactLowerCase;
  // Not a package: the file is its own recording, with its texts beside it.
  if (!common::HasPackageExtension(path, rule)) return file;
  const std::optional<fs::path> folder = NewItemFolder();
  if (!folder) return std::nullopt;
  fs::path entry;
  if (!common::UnpackPackage(path, *folder, entry, rule, m_library)) {
    common::DeleteFolderTree(*folder);
    return std::nullopt;
  }
  return ToText(entry);
}

}  // namespace listentest
