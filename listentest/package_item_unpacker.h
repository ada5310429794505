// The item unpacker over the package content helpers: each package (exactly ".pkg") is unpacked
// through the package library into a folder of its own under the tool's unpack folder.
#pragma once

#include <filesystem>
#include <optional>

#include "common/package_unpack.h"
#include "listentest/item_unpacker.h"

namespace listentest {

class PackageItemUnpacker final : public ItemUnpacker {
 public:
  PackageItemUnpacker(std::filesystem::path unpackFolder, const common::PackageLibrary& library)
      : m_unpackFolder(std::move(unpackFolder)), m_library(library) {}

  // Every call unpacks into a new folder "<unpack folder>/<n>" (n = 1, 2, ...): items whose
  // members share a name ("dialog.wav") keep their own recording and texts. A folder left by an
  // earlier run is never reused. The folder goes again when the package cannot be unpacked.
  std::optional<QString> Unpack(const QString& file) override;

 private:
  std::optional<std::filesystem::path> NewItemFolder();

  std::filesystem::path m_unpackFolder;
  const common::PackageLibrary& m_library;
  unsigned m_nextFolder = 1;
};

}  // namespace listentest
