// Binds the helpers to the package library this program links with.
#include "common/package_unpack.h"
#include "pkg/pkg.h"

namespace common {

const PackageLibrary& LinkedPackageLibrary() {
  static constexpr PackageLibrary kLinked{&PKG_UnPack, &PKG_UnPackFile};
  return kLinked;
}

}  // namespace common
