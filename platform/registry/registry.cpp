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

#include "platform/core/file_io.h"
#include "platform/core/unique_fd.h"
#include "platform/core/user_folders.h"

namespace platform::registry {

namespace {

// A hive larger than this is refused rather than read: no store this suite writes comes near it.
constexpr size_t kMaxHiveBytes = 64 << 20;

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
std::optional<std::string> ReadHiveFile(const std::filesystem::path& path, bool* isMissing) {
  std::string text;
  const platform::ReadFileStatus status = platform::ReadWholeFile(path, kMaxHiveBytes, text);
  *isMissing = status == platform::ReadFileStatus::kMissing;
  if (status != platform::ReadFileStatus::kOk) return std::nullopt;
  return text;
}

bool WriteAll(HiveWriteCalls& calls, int fd, std::string_view bytes) {
  return platform::WriteAll(fd, platform::AsBytes(bytes),
                            [&calls](int to, std::span<const std::byte> part) -> ssize_t {
                              return calls.Write(to, part.data(), part.size());
                            });
}

// Writes the temp file completely and durably, then renames it over the hive file. On failure
// the temp file is removed and the hive file is as it was.
bool ReplaceFile(HiveWriteCalls& calls, const HivePaths& paths, std::string_view bytes,
                 bool keepOldAsCorrupt) {
  platform::UniqueFd fd(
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
  platform::UniqueFd folder(open(paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
  const std::optional<std::string> text = ReadHiveFile(PathsOf(hive).file, &isMissing);
  if (!text) return HiveTree();
  return HiveTree::Parse(*text).value_or(HiveTree());
}

const HiveTree& HiveReader::Read() {
  bool isMissing = false;
  std::optional<std::string> text = ReadHiveFile(PathsOf(m_hive).file, &isMissing);
  if (m_hasRead && text == m_bytes) return m_tree;
  m_tree = text ? HiveTree::Parse(*text).value_or(HiveTree()) : HiveTree();
  m_bytes = std::move(text);
  m_hasRead = true;
  return m_tree;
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
  platform::UniqueFd lock(
      open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.IsOpen()) return Status::kIoError;
  int locked = 0;
  do {
    locked = flock(lock.Get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return Status::kIoError;

  bool isMissing = false;
  const std::optional<std::string> text = ReadHiveFile(paths.file, &isMissing);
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
