// The packages under the served folder with their titles, for the home page. A title is read
// from the package's description once per state of the file.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "servers/materialserver/package_web/package_library_gate.h"
#include "servers/materialserver/package_web/view_pages.h"

namespace materialserver {

class PackageCatalog {
 public:
  // Descriptions are extracted into short-lived folders under `scratchRoot`.
  PackageCatalog(std::filesystem::path servedFolder, std::filesystem::path scratchRoot,
                 PackageLibraryGate& library);

  // Every package (".pkg" in any case) under the served folder, hidden folders and symbolic links
  // left out, at most kMaxListed, in path order. The title falls back to the file name.
  std::vector<ListedPackage> List();

  static constexpr size_t kMaxListed = 1000;

 private:
  std::string TitleOf(const std::filesystem::path& package);

  struct Known {
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::string title;
  };

  const std::filesystem::path m_servedFolder;
  const std::filesystem::path m_scratchRoot;
  PackageLibraryGate& m_library;
  std::mutex m_mutex;
  std::map<std::string, Known> m_known;
  uint64_t m_scratchCounter = 0;
};

}  // namespace materialserver
