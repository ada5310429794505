// The registry store on disk: one file per hive, read afresh by every call, changed by whole
// rewrites under an exclusive flock.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/core/user_folders.h"

namespace platform::registry {

namespace {

// A file descriptor closed on destruction.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  // Closes now and reports whether close succeeded (it can report a late write error).
  bool Close() { return close(std::exchange(m_fd, -1)) == 0; }

 private:
  int m_fd;
};

struct HivePaths {
  std::filesystem::path folder;
  std::filesystem::path file;     // <hive>.reg
  std::filesystem::path lock;     // <hive>.lock: never replaced, so flock on it is stable
  std::filesystem::path temp;     // <hive>.reg.tmp: only written by the lock holder
  std::filesystem::path corrupt;  // <hive>.reg.corrupt: a corrupt file kept aside
};

HivePaths PathsOf(Hive hive) {
  const std::filesystem::path folder = platform::RegistryFolder();
  const std::string stem(HiveName(hive));
  return {folder, folder / (stem + ".reg"), folder / (stem + ".lock"), folder / (stem + ".reg.tmp"),
          folder / (stem + ".reg.corrupt")};
}

// The whole file, or nullopt when it cannot be read; *isMissing tells a file that does not
// exist (an empty hive) from one that cannot be read (which must not be overwritten).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, bool* isMissing) {
  *isMissing = false;
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    *isMissing = errno == ENOENT;
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
}

bool WriteAll(HiveWriteCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long wrote = calls.Write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

// Writes the temp file completely and durably, then renames it over the hive file. On failure
// the temp file is removed and the hive file is as it was.
bool ReplaceFile(HiveWriteCalls& calls, const HivePaths& paths, std::string_view bytes,
                 bool keepOldAsCorrupt) {
  FileDescriptor fd(
      open(paths.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  bool written = fd.IsOpen() && WriteAll(calls, fd.Get(), bytes) && calls.Sync(fd.Get()) == 0;
  if (fd.IsOpen()) written = fd.Close() && written;
  if (!written) {
    unlink(paths.temp.c_str());
    return false;
  }
  // When the corrupt file cannot be kept aside it is replaced all the same, as a missing one is.
  const bool isKeptAside =
      keepOldAsCorrupt && calls.Rename(paths.file.c_str(), paths.corrupt.c_str()) == 0;
  if (calls.Rename(paths.temp.c_str(), paths.file.c_str()) != 0) {
    if (isKeptAside) calls.Rename(paths.corrupt.c_str(), paths.file.c_str());
    unlink(paths.temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  FileDescriptor folder(open(paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen()) fsync(folder.Get());
  return true;
}

bool MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return true;
}

}  // namespace

std::string_view HiveName(Hive hive) {
  return hive == Hive::kCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_CLASSES_ROOT";
}

HiveTree ReadHive(Hive hive) {
  // The file is only ever replaced by rename, so a reader sees a whole file without locking.
  bool isMissing = false;
  const std::optional<std::string> text = ReadWholeFile(PathsOf(hive).file, &isMissing);
  if (!text) return HiveTree();
  return HiveTree::Parse(*text).value_or(HiveTree());
}

long HiveWriteCalls::Write(int fd, const void* data, size_t size) { return write(fd, data, size); }
int HiveWriteCalls::Sync(int fd) { return fsync(fd); }
int HiveWriteCalls::Rename(const char* from, const char* to) { return rename(from, to); }

Status ModifyHive(Hive hive, const std::function<bool(HiveTree&)>& change) {
  HiveWriteCalls system;
  return ModifyHive(hive, change, system);
}

Status ModifyHive(Hive hive, const std::function<bool(HiveTree&)>& change, HiveWriteCalls& calls) {
  const HivePaths paths = PathsOf(hive);
  if (!MakeFolder(paths.folder)) return Status::kIoError;
  FileDescriptor lock(open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.IsOpen()) return Status::kIoError;
  int locked = 0;
  do {
    locked = flock(lock.Get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return Status::kIoError;

  bool isMissing = false;
  const std::optional<std::string> text = ReadWholeFile(paths.file, &isMissing);
  if (!text && !isMissing) return Status::kIoError;
  std::optional<HiveTree> tree = text ? HiveTree::Parse(*text) : HiveTree();
  const bool isCorrupt = !tree;
  if (isCorrupt) tree.emplace();
  if (!change(*tree)) return Status::kOk;
  return ReplaceFile(calls, paths, tree->Serialize(), isCorrupt) ? Status::kOk : Status::kIoError;
}

bool KeyExists(Hive hive, std::string_view keyPath) { return ReadHive(hive).KeyExists(keyPath); }

Status CreateKey(Hive hive, std::string_view keyPath) {
  if (!IsValidKeyPath(keyPath)) return Status::kKeyPathTooLong;
  return ModifyHive(hive, [&](HiveTree& tree) { return tree.CreateKey(keyPath); });
}

std::optional<std::string> ReadString(Hive hive, std::string_view keyPath, std::string_view name) {
  const HiveTree tree = ReadHive(hive);
  const RegistryValue* value = tree.FindValue(keyPath, name);
  if (value == nullptr || value->type != RegistryValue::Type::kString) return std::nullopt;
  return value->text;
}

Status WriteString(Hive hive, std::string_view keyPath, std::string_view name,
                   std::string_view value) {
  if (!IsValidKeyPath(keyPath)) return Status::kKeyPathTooLong;
  return ModifyHive(hive, [&](HiveTree& tree) { return tree.SetString(keyPath, name, value); });
}

std::optional<uint32_t> ReadDword(Hive hive, std::string_view keyPath, std::string_view name) {
  const HiveTree tree = ReadHive(hive);
  const RegistryValue* value = tree.FindValue(keyPath, name);
  if (value == nullptr || value->type != RegistryValue::Type::kDword) return std::nullopt;
  return value->dword;
}

Status WriteDword(Hive hive, std::string_view keyPath, std::string_view name, uint32_t value) {
  if (!IsValidKeyPath(keyPath)) return Status::kKeyPathTooLong;
  return ModifyHive(hive, [&](HiveTree& tree) { return tree.SetDword(keyPath, name, value); });
}

Status DeleteValue(Hive hive, std::string_view keyPath, std::string_view name) {
  bool found = false;
  const Status status = ModifyHive(hive, [&](HiveTree& tree) {
    found = tree.DeleteValue(keyPath, name);
    return found;
  });
  return status == Status::kOk && !found ? Status::kNotFound : status;
}

Status DeleteKeyTree(Hive hive, std::string_view keyPath) {
  bool found = false;
  const Status status = ModifyHive(hive, [&](HiveTree& tree) {
    found = tree.DeleteKeyTree(keyPath);
    return found;
  });
  return status == Status::kOk && !found ? Status::kNotFound : status;
}

std::vector<std::string> EnumerateSubKeys(Hive hive, std::string_view keyPath) {
  return ReadHive(hive).SubKeyNames(keyPath);
}

std::vector<RegistryValue> EnumerateValues(Hive hive, std::string_view keyPath) {
  return ReadHive(hive).Values(keyPath);
}

}  // namespace platform::registry
