// Safe creation of member files under a destination folder.
#include "pkg/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/debug_log.h"
#include "pkg/error_codes.h"
#include "pkg/library_state.h"
#include "platform/core/host_path.h"

namespace pkg {

namespace {

enum class LinkCheck { kMissing, kFolder, kLink, kOther, kFailed };

// Reads the entry itself with AT_SYMLINK_NOFOLLOW, so a link shows up as kLink rather than as its
// target. Any error other than ENOENT becomes kFailed.
LinkCheck InspectEntry(int dirFd, const char* name) {
  struct stat info {};
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? LinkCheck::kMissing : LinkCheck::kFailed;
  if (S_ISLNK(info.st_mode)) return LinkCheck::kLink;
  return S_ISDIR(info.st_mode) ? LinkCheck::kFolder : LinkCheck::kOther;
}

}  // namespace

bool MakeDirs(const std::string& folder) {
  for (const std::string& level : platform::HostPathLevels(folder)) {
    struct stat info {};
    if (stat(level.c_str(), &info) == 0) continue;
    // A level that stat finds (following links) is passed over whatever its type. EEXIST from
    // mkdir also counts as success, so a level made between the stat and the mkdir is not an
    // error.
    if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return Fail("", kErrMakeDir, folder);
  }
  return true;
}

// The file is closed before its name is removed. The unlink is made relative to the parent
// descriptor, so it reaches the folder that was opened. Clearing tempName makes a second call,
// such as the destructor after PlaceFile, do nothing.
void CreatedFile::Discard() {
  file.Reset();
  if (parent.IsOpen() && !tempName.empty()) unlinkat(parent.Get(), tempName.c_str(), 0);
  tempName.clear();
}

std::optional<OutputFolder> OutputFolder::Open(std::string_view opName, const std::string& folder) {
  if (folder.empty()) {
    Fail("Check", kErrPath, folder);
    return std::nullopt;
  }
  // MakeDirs records its own code 7. The later open uses O_DIRECTORY, so a level that is not a
  // folder also ends as code 7.
  if (!MakeDirs(folder)) return std::nullopt;
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    Fail("", kErrMakeDir, folder);
    return std::nullopt;
  }
  return OutputFolder(opName, folder, std::move(fd));
}

void OutputFolder::RefuseName(std::string_view shownName) const {
  Fail(m_opName, kErrPath, shownName);
}

// Each folder of relative is checked and opened from the previous level's descriptor. shown grows
// alongside: for "a/b/c.txt" it ends as the destination followed by "/a/b/c.txt".
OutputFolder::Result OutputFolder::CreateFile(const std::filesystem::path& relative,
                                              CreatedFile& created) {
  std::string shown = m_folder;
  const auto refuse = [&] {
    RefuseName(shown);
    return Result::kRefused;
  };
  const auto folderFailed = [&] {
    Fail("", kErrMakeDir, shown);
    return Result::kFolderFailed;
  };
  UniqueFd current;
  // m_fd stays owned by this object. current owns only the descriptor of the deepest level opened
  // so far.
  int dirFd = m_fd.Get();
  for (const auto& component : relative.parent_path()) {
    const std::string name = component.string();
    shown += '/' + name;
    switch (InspectEntry(dirFd, name.c_str())) {
      case LinkCheck::kLink:
        return refuse();
      case LinkCheck::kMissing:
        // EEXIST is tolerated here; the O_NOFOLLOW open below still decides whether the entry is a
        // folder.
        if (mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) return folderFailed();
        break;
      case LinkCheck::kFolder:
        break;
      case LinkCheck::kOther:
      case LinkCheck::kFailed:
        return folderFailed();
    }
    // O_NOFOLLOW closes the gap between the check above and this open.
    UniqueFd next(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // ELOOP means a link now stands at that name, which is refused with code 6. Any other failure
    // is code 7.
    if (!next.IsOpen()) return errno == ELOOP ? refuse() : folderFailed();
    current = std::move(next);
    dirFd = current.Get();
  }
  const std::string leaf = relative.filename().string();
  shown += '/' + leaf;
  const auto fileFailed = [&] {
    Fail(m_opName, kErrOpenFile, shown);
    return Result::kFileFailed;
  };
  // An existing file at the leaf (kOther) is allowed, because PlaceFile renames over it and never
  // opens it. A link is refused and a folder fails.
  switch (InspectEntry(dirFd, leaf.c_str())) {
    case LinkCheck::kLink:
      return refuse();
    case LinkCheck::kFolder:
    case LinkCheck::kFailed:
      return fileFailed();
    case LinkCheck::kMissing:
    case LinkCheck::kOther:
      break;
  }
  // With no folders in relative, current is empty, so m_fd is duplicated. This way CreatedFile
  // owns a descriptor of its own.
  UniqueFd parent = current.IsOpen() ? std::move(current) : UniqueFd(dup(m_fd.Get()));
  if (!parent.IsOpen()) return fileFailed();
  // A short name of our own: the member's name plus a suffix could pass the name length limit.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string tempName =
        ".pkg-part-" + std::to_string(getpid()) + '-' + std::to_string(++m_tempSerial);
    UniqueFd file(openat(parent.Get(), tempName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.IsOpen()) {
      created.file = std::move(file);
      created.parent = std::move(parent);
      created.tempName = tempName;
      created.leaf = leaf;
      created.shown = shown;
      return Result::kCreated;
    }
    // O_EXCL makes a leftover with the same name give EEXIST, and the next serial is tried, up to
    // 100 times. Any other error stops at once.
    if (errno != EEXIST) break;
  }
  return fileFailed();
}

OutputFolder::Result OutputFolder::PlaceFile(CreatedFile& created) const {
  // The file is closed first. renameat within one parent then replaces the old entry in one step.
  // Clearing tempName keeps the destructor from unlinking the placed file.
  created.file.Reset();
  if (renameat(created.parent.Get(), created.tempName.c_str(), created.parent.Get(),
               created.leaf.c_str()) == 0) {
    created.tempName.clear();
    return Result::kCreated;
  }
  created.Discard();
  Fail(m_opName, kErrOpenFile, created.shown);
  return Result::kFileFailed;
}

}  // namespace pkg
