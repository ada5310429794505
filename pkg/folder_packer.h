// One-call packing of a file or a folder tree with its description file pkg.spn.
#pragma once

#include <string>
#include <string_view>

#include "pkg/file_writes.h"

namespace pkg {

// Whether anything exists at path (a trailing '/' is ignored).
bool PathExists(std::string_view path);
// Whether path is a regular file (links followed).
bool IsFile(const std::string& path);

// Builds package from source (a file, or a folder walked depth first) with entryName (UTF-8) as
// the description's entry. relativeNames keeps the paths below a source folder in the stored names,
// else only file names are stored. The package is written under a temporary name beside it and
// renamed into place when complete, so a failed build leaves no package behind. Returns false only
// when the package cannot be made (code 2, 6 or 10); files that cannot be read are described and
// counted but not stored, and the build goes on. Does not clear the last error. Every write of the
// package and the description goes through writes.
bool BuildPackage(const std::string& source, const std::string& package, std::string_view entryName,
                  bool relativeNames, FileWrites& writes = SystemFileWrites());

// PKG_SinglePack after its arguments are checked: see pkg.h.
bool SinglePack(const std::string& source, const std::string& package);

}  // namespace pkg
