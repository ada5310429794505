// The package library keeps its last error process-wide and without locks, while the server
// answers on many threads: every call into it goes through this one gate.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace materialserver {

class PackageLibraryGate {
 public:
  // PKG_UnPack with removed members left out. False with the library's message when it fails.
  bool UnpackAll(const std::filesystem::path& package, const std::filesystem::path& folder,
                 std::string& message);
  // PKG_UnPackFile of "pkg.spn" into `folder`. False with the library's message when it fails.
  bool ExtractDescription(const std::filesystem::path& package, const std::filesystem::path& folder,
                          std::string& message);

 private:
  std::mutex m_mutex;
};

}  // namespace materialserver
