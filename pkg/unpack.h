// The two unpackers: every member under a folder, or one member by name.
#pragma once

namespace pkg {

// PKG_UnPack: see pkg.h. Arguments may be null.
bool UnpackAll(const char* pkgPath, const char* destFolder, bool skipRemoved);

// PKG_UnPackFile: see pkg.h. Arguments may be null.
bool UnpackOne(const char* pkgPath, const char* memberName, const char* destFolder);

}  // namespace pkg
