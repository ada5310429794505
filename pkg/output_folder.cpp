// Safe creation of member files under a destination folder.
#include "pkg/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/debug_log.h"
#include "pkg/error_messages.h"
#include "pkg/library_state.h"

namespace pkg {

namespace {

enum class LinkCheck { kMissing, kFolder, kLink, kOther, kFailed };

LinkCheck InspectEntry(int dirFd, const char* name) {
  struct stat info {};
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? LinkCheck::kMissing : LinkCheck::kFailed;
  if (S_ISLNK(info.st_mode)) return LinkCheck::kLink;
  return S_ISDIR(info.st_mode) ? LinkCheck::kFolder : LinkCheck::kOther;
}

}  // namespace

bool MakeDirs(const std::string& folder) {
  const std::string withSlash = folder.ends_with('/') ? folder : folder + '/';
  for (size_t slash = withSlash.find('/', 1); slash != std::string::npos;
       slash = withSlash.find('/', slash + 1)) {
    const std::string level = withSlash.substr(0, slash);
    if (level.ends_with('/')) continue;  // a doubled separator names the same level again
    struct stat info {};
    if (stat(level.c_str(), &info) == 0) continue;
    if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
      SetError(kErrMakeDir);
      WriteLog("%s(%s)\r\n", {RecordedMessage(), folder});
      return false;
    }
  }
  return true;
}

void CreatedFile::Discard() {
  if (parent.IsOpen() && !leaf.empty()) unlinkat(parent.Get(), leaf.c_str(), 0);
  file.Reset();
}

std::optional<OutputFolder> OutputFolder::Open(const char* opName, const std::string& folder) {
  if (folder.empty()) {
    SetError(kErrPath);
    WriteLog("Check:%s(%s)\r\n", {RecordedMessage(), folder});
    return std::nullopt;
  }
  if (!MakeDirs(folder)) return std::nullopt;
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    SetError(kErrMakeDir);
    WriteLog("%s(%s)\r\n", {RecordedMessage(), folder});
    return std::nullopt;
  }
  return OutputFolder(opName, folder, std::move(fd));
}

void OutputFolder::RefuseName(std::string_view shownName) const {
  SetError(kErrPath);
  const std::string name(shownName);
  WriteLog(std::string(m_opName) + ":%s(%s)\r\n", {RecordedMessage(), name});
}

OutputFolder::Result OutputFolder::CreateFile(const std::filesystem::path& relative,
                                              CreatedFile& created) {
  std::string shown = m_folder;
  const auto refuse = [&] {
    RefuseName(shown);
    return Result::kRefused;
  };
  const auto folderFailed = [&] {
    SetError(kErrMakeDir);
    WriteLog("%s(%s)\r\n", {RecordedMessage(), shown});
    return Result::kFolderFailed;
  };
  UniqueFd current;
  int dirFd = m_fd.Get();
  for (const auto& component : relative.parent_path()) {
    const std::string name = component.string();
    shown += '/' + name;
    switch (InspectEntry(dirFd, name.c_str())) {
      case LinkCheck::kLink:
        return refuse();
      case LinkCheck::kMissing:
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
    if (!next.IsOpen()) return errno == ELOOP ? refuse() : folderFailed();
    current = std::move(next);
    dirFd = current.Get();
  }
  const std::string leaf = relative.filename().string();
  shown += '/' + leaf;
  if (InspectEntry(dirFd, leaf.c_str()) == LinkCheck::kLink) return refuse();
  // O_NONBLOCK: a named pipe in the way fails instead of waiting for a reader.
  UniqueFd file(openat(dirFd, leaf.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  struct stat info {};
  if (!file.IsOpen() && errno == ELOOP) return refuse();
  if (!file.IsOpen() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    SetError(kErrOpenFile);
    WriteLog(std::string(m_opName) + ":%s(%s)\r\n", {RecordedMessage(), shown});
    return Result::kFileFailed;
  }
  created.file = std::move(file);
  created.parent = current.IsOpen() ? std::move(current) : UniqueFd(dup(m_fd.Get()));
  created.leaf = leaf;
  return Result::kCreated;
}

}  // namespace pkg
