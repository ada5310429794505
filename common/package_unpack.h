// Unpacking a package through the package library and finding its entry file; extracting its
// description file alone.
#pragma once

#include <cstdint>
#include <filesystem>

namespace common {

// The two calls of the package library the helpers make. Production code uses
// LinkedPackageLibrary(); tests may hand in their own.
struct PackageLibrary {
  unsigned char (*unPack)(const char* pkgPath, const char* destFolder, int32_t skipRemoved);
  unsigned char (*unPackFile)(const char* pkgPath, const char* memberName, const char* destFolder);
};

// The package library this program is linked with (libpkg).
const PackageLibrary& LinkedPackageLibrary();

// Which file names count as packages.
enum class PackageExtensionRule {
  kAnyCase,         // ".pkg" in any letter case (the viewer and the viewer control)
  kExactLowerCase,  // exactly ".pkg" (the listening test tool: "x.PKG" is a plain file there)
};

bool HasPackageExtension(const std::filesystem::path& file, PackageExtensionRule rule);

// Unpacks `file` into `folder` (the folder of `file` when empty; created by the library when
// missing) and sets `entryFile` to the entry file that the package's description names, looked
// for at the top of `folder`: the exact name when it exists, else a file whose name differs only
// in ASCII letter case (packages come from Windows), else the exact name. The description file
// is deleted from `folder` in every case.
// A file without the package extension is not unpacked: `entryFile` is `file` itself, result true.
// Returns false, leaving `entryFile` untouched, when the library fails (its last error tells why;
// members written before the failure stay), or when it succeeds without leaving a description
// that names an entry in `folder`.
bool UnpackPackage(const std::filesystem::path& file, const std::filesystem::path& folder,
                   std::filesystem::path& entryFile, PackageExtensionRule rule,
                   const PackageLibrary& library = LinkedPackageLibrary());

// Extracts the package's "pkg.spn" into `folder` (the folder of `package` when empty). Returns the
// library's result; only a true result means `folder`/pkg.spn is this package's description.
bool ExtractDescription(const std::filesystem::path& package, const std::filesystem::path& folder,
                        const PackageLibrary& library = LinkedPackageLibrary());

}  // namespace common
