// Unpacks packages through the package library and finds the entry file its description names.
#include "common/package_unpack.h"

#include <optional>
#include <string>
#include <system_error>

#include "common/description_file.h"
#include "platform/core/ascii_case.h"

namespace common {
namespace {

constexpr const char* kPackageExtension = ".pkg";
// Members the library marked as removed are never shown.
constexpr int32_t kSkipRemovedMembers = 1;

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const std::filesystem::path parent = file.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// The entry named `name` at the top of `folder`: the exact name when it exists, else the first
// (in name order) whose name differs only in ASCII case, else the exact name.
std::filesystem::path LocateEntry(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path exact = folder / name;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) return exact;
  std::optional<std::string> found;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (platform::EqualsIgnoringAsciiCase(candidate, name) && (!found || candidate < *found))
      found = candidate;
  }
  return found ? folder / *found : exact;
}

}  // namespace

bool HasPackageExtension(const std::filesystem::path& file, PackageExtensionRule rule) {
  const std::string extension = file.extension().string();
  return rule == PackageExtensionRule::kExactLowerCase
             ? extension == kPackageExtension
             : platform::EqualsIgnoringAsciiCase(extension, kPackageExtension);
}

bool UnpackPackage(const std::filesystem::path& file, const std::filesystem::path& folder,
                   std::filesystem::path& entryFile, PackageExtensionRule rule,
                   const PackageLibrary& library) {
  if (!HasPackageExtension(file, rule)) {
    entryFile = file;
    return true;
  }
  const std::filesystem::path target = folder.empty() ? FolderOf(file) : folder;
  const std::filesystem::path description = target / kDescriptionFileName;
  // Folders are shared between packages: a description left by an earlier one must not be taken
  // for this package's, should this one carry none.
  std::error_code ignored;
  std::filesystem::remove(description, ignored);
  std::optional<std::string> entryName;
  if (library.unPack(file.c_str(), target.c_str(), kSkipRemovedMembers) != 0) {
    if (const std::optional<std::string> text = ReadDescriptionFile(description))
      entryName = DescriptionEntryName(*text);
  }
  // The description never stays among the unpacked members, whatever happened.
  std::filesystem::remove(description, ignored);
  if (!entryName) return false;
  entryFile = LocateEntry(target, *entryName);
  return true;
}

bool ExtractDescription(const std::filesystem::path& package, const std::filesystem::path& folder,
                        const PackageLibrary& library) {
  // The library writes into a folder given with its closing separator.
  std::string target = (folder.empty() ? FolderOf(package) : folder).string();
  if (target.back() != '/') target += '/';
  return library.unPackFile(package.c_str(), kDescriptionFileName, target.c_str()) != 0;
}

}  // namespace common
