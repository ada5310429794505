// One caller at a time into libpkg.
#include "servers/materialserver/package_web/package_library_gate.h"

#include "common/package_unpack.h"
#include "pkg/pkg.h"

namespace materialserver {

bool PackageLibraryGate::UnpackAll(const std::filesystem::path& package,
                                   const std::filesystem::path& folder, std::string& message) {
  const std::lock_guard lock(m_mutex);
  // Success here is a nonzero return from unPack.
  if (common::LinkedPackageLibrary().unPack(package.c_str(), folder.c_str(), 1) != 0) return true;
  // The last error is read while the lock is still held, so no other call can replace it first.
  message = PKG_GetLastErrorMsg();
  return false;
}

bool PackageLibraryGate::ExtractDescription(const std::filesystem::path& package,
                                            const std::filesystem::path& folder,
                                            std::string& message) {
  const std::lock_guard lock(m_mutex);
  // Same order as UnpackAll: the message is taken before the lock is released.
  if (common::ExtractDescription(package, folder)) return true;
  message = PKG_GetLastErrorMsg();
  return false;
}

}  // namespace materialserver
