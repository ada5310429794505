// The item unpacker over the package content helpers: packages (exactly ".pkg") are unpacked
// into the tool's one unpack folder through the package library.
#pragma once

#include <filesystem>

#include "common/package_unpack.h"
#include "listentest/item_unpacker.h"

namespace listentest {

class PackageItemUnpacker final : public ItemUnpacker {
 public:
  PackageItemUnpacker(std::filesystem::path unpackFolder, const common::PackageLibrary& library)
      : m_unpackFolder(std::move(unpackFolder)), m_library(library) {}

  std::optional<QString> Unpack(const QString& file) override;

 private:
  std::filesystem::path m_unpackFolder;
  const common::PackageLibrary& m_library;
};

}  // namespace listentest
