// The two unpackers: every member under a folder, or one member by name.
#pragma once

#include <filesystem>
#include <string_view>

namespace pkg {

inline constexpr std::string_view kUnPackOperation = "PKG_UnPack";
inline constexpr std::string_view kUnPackFileOperation = "PKG_UnPackFile";

// PKG_UnPack after its arguments are checked: see pkg.h. Does not clear the last error.
bool UnpackAll(const std::filesystem::path& pkgPath, const std::filesystem::path& destFolder,
               bool skipRemoved);

// PKG_UnPackFile after its arguments are checked: see pkg.h. memberName is UTF-8. Does not clear
// the last error.
bool UnpackOne(const std::filesystem::path& pkgPath, std::string_view memberName,
               const std::filesystem::path& destFolder);

}  // namespace pkg
