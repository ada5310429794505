// Maps the suite's fixed Windows places to per-user folders on this system.
#include "platform/core/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/core/windows_path.h"

namespace platform {
namespace {

// An unset variable and an empty one are both treated as absent, so callers fall through to their
// next choice.
std::optional<std::filesystem::path> EnvPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path HomeFolder() {
  if (auto home = EnvPath("HOME")) return *home;
  // Falls back to the password database entry for the real user id, and to / when that also gives
  // nothing.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// The /tmp fallback must be a real folder owned by us and closed to others, or another user
// could have planted it (or a link in its place) to read or redirect our files.
bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat rather than stat, so a symlink is seen as a link and fails S_ISDIR instead of being
  // followed.
  if (lstat(folder.c_str(), &info) != 0) return false;
  // 0077 masks the group and other permission bits; any one of them set fails the check.
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

}  // namespace

std::optional<std::filesystem::path> TempFolder() {
  // A TMPDIR choice is created if needed but not checked for ownership or mode; only the /tmp
  // fallback is.
  if (auto chosen = EnvPath("TMPDIR")) {
    std::error_code error;
    std::filesystem::create_directories(*chosen, error);
    // Passing the error code makes a failed create or a non-folder at that path give nullopt
    // instead of throwing. The create's own error is not examined.
    if (!std::filesystem::is_directory(*chosen, error)) return std::nullopt;
    return chosen;
  }
  const std::filesystem::path folder = "/tmp/qelda-" + std::to_string(getuid());
  // EEXIST is accepted because the folder may remain from an earlier run; the ownership and mode
  // check that follows decides whether it is used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsPrivateFolder(folder)) return std::nullopt;
  return folder;
}

// QELDA_HOME as it stands comes first, then the XDG cache folder plus qelda, then ~/.cache/qelda.
// The data and registry folders follow the same order with their own XDG variables.
std::filesystem::path UserRoot() {
  if (auto home = EnvPath("QELDA_HOME")) return *home;
  if (auto cache = EnvPath("XDG_CACHE_HOME")) return *cache / "qelda";
  return HomeFolder() / ".cache" / "qelda";
}

std::optional<std::filesystem::path> MapDrivePath(std::string_view windowsPath) {
  const std::optional<DrivePath> path = SplitDrivePath(windowsPath);
  if (!path) return std::nullopt;
  return path->Under(UserRoot() / std::string(1, path->drive));
}

std::filesystem::path SystemFolder() { return UserRoot() / "system"; }

std::filesystem::path WritableDataFolder(std::string_view program) {
  if (auto home = EnvPath("QELDA_HOME")) return *home / "data" / std::string(program);
  if (auto data = EnvPath("XDG_DATA_HOME")) return *data / "qelda" / std::string(program);
  return HomeFolder() / ".local" / "share" / "qelda" / std::string(program);
}

std::filesystem::path RegistryFolder() {
  if (auto home = EnvPath("QELDA_HOME")) return *home / "registry";
  if (auto config = EnvPath("XDG_CONFIG_HOME")) return *config / "qelda" / "registry";
  return HomeFolder() / ".config" / "qelda" / "registry";
}

std::filesystem::path ExecutablePath() {
  std::error_code error;
  // /proc/self/exe is a link to the running binary. On a read error an empty path is returned, and
  // ProgramFolder is then empty as well.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self;
}

std::filesystem::path ProgramFolder() { return ExecutablePath().parent_path(); }

std::optional<std::filesystem::path> InstalledDataFolder(std::string_view program) {
  const std::filesystem::path programFolder = ProgramFolder();
  // Looks first in data next to the binary, then in share/qelda beside the binary's parent folder.
  // The first candidate that is a folder wins.
  const std::filesystem::path candidates[] = {
      programFolder / "data" / std::string(program),
      programFolder.parent_path() / "share" / "qelda" / std::string(program),
  };
  std::error_code error;
  // With the error code, a failing check counts as no folder rather than throwing.
  for (const auto& candidate : candidates)
    if (std::filesystem::is_directory(candidate, error)) return candidate;
  return std::nullopt;
}

}  // namespace platform
