// Folder removal over directory descriptors (openat/unlinkat with O_NOFOLLOW), so the walk never
// changes the process's current directory and a symbolic link met inside the tree cannot lead it
// out of that tree.
#include "common/folder_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/unique_fd.h"

namespace common {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// An open folder: owns its directory stream and descriptor.
class OpenFolder {
 public:
  // Takes the descriptor over; should the stream not open, the descriptor closes with fd.
  explicit OpenFolder(platform::UniqueFd fd) : m_dir(fd.IsOpen() ? fdopendir(fd.Get()) : nullptr) {
    if (m_dir != nullptr) fd.Release();  // the stream owns it now
  }
  ~OpenFolder() {
    if (m_dir != nullptr) closedir(m_dir);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool IsOpen() const { return m_dir != nullptr; }
  int Fd() const { return dirfd(m_dir); }

  // The entry names other than "." and "..". They are read whole before anything is removed,
  // since removing entries while the stream reads them may skip or repeat names.
  std::vector<std::string> ReadNames() {
    std::vector<std::string> names;
    rewinddir(m_dir);
    while (const dirent* entry = readdir(m_dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names.emplace_back(entry->d_name);
    }
    return names;
  }

 private:
  DIR* m_dir;
};

bool IsRealFolderAt(int parentFd, const std::string& name) {
  struct stat info {};
  return fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Removes the named entries of the open folder, depth first. Failures are ignored.
void RemoveEntries(OpenFolder& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsRealFolderAt(folder.Fd(), name)) {
      // O_NOFOLLOW: should the folder be swapped for a link meanwhile, the open fails and the
      // link is unlinked below instead of being walked.
      OpenFolder child(platform::UniqueFd(openat(folder.Fd(), name.c_str(), kOpenFolderFlags)));
      if (child.IsOpen()) {
        RemoveEntries(child, child.ReadNames());
        unlinkat(folder.Fd(), name.c_str(), AT_REMOVEDIR);
        continue;
      }
      if (errno != ELOOP && errno != ENOTDIR) continue;
    }
    unlinkat(folder.Fd(), name.c_str(), 0);
  }
}

// A trailing separator would make the system resolve a link standing at the folder's own place.
std::string WithoutTrailingSeparators(const std::filesystem::path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The host root stands for a drive root, which these routines never empty.
OpenFolder OpenTopFolder(const std::string& folder) {
  const bool refused = folder.empty() || folder == "/";
  return OpenFolder(platform::UniqueFd(refused ? -1 : open(folder.c_str(), kOpenFolderFlags)));
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace

bool DeleteFolderContents(const std::filesystem::path& folder) {
  const std::string path = WithoutTrailingSeparators(folder);
  OpenFolder top = OpenTopFolder(path);
  if (!top.IsOpen()) return false;
  const std::vector<std::string> names = top.ReadNames();
  if (names.empty())
    rmdir(path.c_str());
  else
    RemoveEntries(top, names);
  return true;
}

bool DeleteFolderTree(const std::filesystem::path& folder) {
  if (!DeleteFolderContents(folder)) return false;
  const std::string path = WithoutTrailingSeparators(folder);
  rmdir(path.c_str());
  return !Exists(path);
}

void ClearFolder(const std::filesystem::path& folder) { ClearFolderSparing(folder, {}); }

void ClearFolderSparing(const std::filesystem::path& folder, const std::set<std::string>& spared) {
  OpenFolder top = OpenTopFolder(WithoutTrailingSeparators(folder));
  if (!top.IsOpen()) return;
  std::vector<std::string> names = top.ReadNames();
  std::erase_if(names, [&spared](const std::string& name) { return spared.contains(name); });
  RemoveEntries(top, names);
}

}  // namespace common
