// Folder packing: walks the source, adds each file as a member and describes it in pkg.spn, which
// goes last into the package.
#include "pkg/folder_packer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "pkg/debug_log.h"
#include "pkg/description_writer.h"
#include "pkg/error_codes.h"
#include "pkg/library_state.h"
#include "pkg/package_format.h"
#include "pkg/package_writer.h"
#include "platform/core/code_page.h"
#include "platform/core/host_path.h"
#include "platform/core/member_name.h"
#include "platform/core/user_folders.h"

namespace pkg {

namespace {

constexpr std::string_view kOptions = "Options";
constexpr std::string_view kInstallFiles = "Install.Files";

// The state of one build: the package being written and the description being gathered.
struct FolderBuild {
  PackageWriter& writer;
  DescriptionProfile& profile;
};

// Describes the file at path (found in folder) and adds it as a member; counted either way.
void AddDescribedFile(FolderBuild& build, const std::string& path, const std::string& folder,
                      int32_t nameStart) {
  const std::optional<std::string> ansiPath = platform::HostPathToAnsi(platform::HostPath(path));
  const std::optional<std::string> ansiFolder =
      platform::HostPathToAnsi(platform::HostPath(folder));
  if (!ansiPath || !ansiFolder) {
    // Neither the description nor the package can name it.
    Fail(kAddOperation, kErrPath, path);
    return;
  }
  LibraryState& state = State();
  build.profile.WriteKey(kInstallFiles, std::to_string(state.fileCounter + 1), *ansiPath);
  const std::pair<std::string_view, std::string_view> keys[] = {
      {"GUID", *ansiPath},       {"Version", "1.0"},  {"Content.Type", "text"},
      {"Source.Type", "none"},   {"Machine", "i386"}, {"Os.System", "win32"},
      {"Os.Version", ""},        {"Register", "yes"}, {"Location", "this package"},
      {"Dest.Dir", *ansiFolder}, {"Com.GUID", ""},    {"Key", "program"},
  };
  for (const auto& [key, value] : keys) build.profile.WriteKey(*ansiPath, key, value);
  AddNamedMember(build.writer, path, StoredNameFor(*ansiPath, nameStart), *ansiPath);
  ++state.fileCounter;
}

// Adds every file below folder, depth first, in name order.
void PackFolder(FolderBuild& build, const std::string& folder, int32_t nameStart) {
  if (folder.empty()) {
    Fail(kAddOperation, kErrNullHandle);
    return;
  }
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(listing);
  }
  std::sort(names.begin(), names.end());  // the same tree always gives the same package
  for (const std::string& name : names) {
    // Joined as given, so a folder named with a trailing '/' keeps its name start.
    const std::string path = folder + '/' + name;
    struct stat link {};
    struct stat target {};
    if (lstat(path.c_str(), &link) != 0) continue;
    const bool resolved = stat(path.c_str(), &target) == 0;
    if (resolved && build.writer.IsSameFile(target.st_dev, target.st_ino))
      continue;  // the package being written lies inside the source
    if (resolved && S_ISDIR(target.st_mode)) {
      // Linked folders are not followed: a link back up the tree would never end.
      if (S_ISDIR(link.st_mode)) PackFolder(build, path, nameStart);
      continue;
    }
    AddDescribedFile(build, path, folder, nameStart);
  }
}

}  // namespace

bool PathExists(std::string_view path) {
  if (path.empty()) return false;
  if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  struct stat info {};
  return stat(std::string(path).c_str(), &info) == 0;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool BuildPackage(const std::string& source, const std::string& package, std::string_view entryName,
                  bool relativeNames, FileWrites& writes) {
  LibraryState& state = State();
  state.fileCounter = 0;
  const auto fail = [&](int32_t code) { return Fail("g_BuildPackage", code, package); };
  const std::optional<std::filesystem::path> tempFolder = platform::TempFolder();
  if (!tempFolder) return fail(kErrOpenFile);
  state.descriptionPath = *tempFolder / "pkg.spn";
  const std::string descriptionPath = state.descriptionPath.string();

  const std::optional<std::string> ansiEntry = platform::Utf8ToAnsi(entryName);
  if (!ansiEntry) return fail(kErrPath);
  DescriptionProfile profile;
  profile.WriteKey(kOptions, "Version", "1.0");
  profile.WriteKey(kOptions, "Content-Encoding", "");
  profile.WriteKey(kOptions, "Key", "program");
  profile.WriteKey(kOptions, "SourceURL", "");
  profile.WriteKey(kOptions, "Main.Entry", *ansiEntry);
  if (!profile.SaveTo(descriptionPath, writes)) return fail(kErrOpenFile);

  std::unique_ptr<PackageWriter> writer = PackageWriter::Create(package, writes);
  if (!writer) return fail(kErrOpenFile);
  // The writer's destructor removes its file, so a failed build leaves no package behind.
  const auto abandon = [&](int32_t code) {
    writer.reset();
    return fail(code);
  };

  FolderBuild build{*writer, profile};
  if (IsFile(source)) {
    const size_t slash = source.rfind('/');
    if (slash != std::string::npos) {
      const std::string folder = source.substr(0, slash);
      const std::optional<std::string> ansiFolder =
          platform::HostPathToAnsi(platform::HostPath(folder));
      AddDescribedFile(build, source, folder,
                       ansiFolder ? static_cast<int32_t>(ansiFolder->size()) : -1);
    }
  } else {
    const std::optional<std::string> ansiSource =
        platform::HostPathToAnsi(platform::HostPath(source));
    const int32_t nameStart =
        relativeNames && ansiSource ? static_cast<int32_t>(ansiSource->size()) : -1;
    PackFolder(build, source, nameStart);
  }
  if (writer->HasWriteFailed()) return abandon(kErrWriteFile);

  profile.WriteKey(kOptions, "File.No", std::to_string(state.fileCounter));
  if (!profile.SaveTo(descriptionPath, writes)) return abandon(kErrWriteFile);
  AddNamedMember(*writer, descriptionPath, kDescriptionName, "pkg.spn");
  if (writer->HasWriteFailed() || !writer->Finish()) return abandon(kErrWriteFile);
  return true;
}

bool SinglePack(const std::string& source, const std::string& package) {
  if (!IsFile(source)) return false;
  const size_t slash = source.rfind('/');
  if (slash == std::string::npos) return false;
  return BuildPackage(source, package, std::string_view(source).substr(slash + 1), false);
}

}  // namespace pkg
