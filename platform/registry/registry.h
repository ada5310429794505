// The registry store: a small file-backed stand-in for the Windows registry, with the hives
// HKEY_CURRENT_USER and HKEY_CLASSES_ROOT. Each hive is one text file under
// platform::RegistryFolder() (hive_file.h documents the format). Every call reads the file
// afresh, so several processes see each other's changes at once; every change is a
// read-modify-write under an exclusive advisory lock (flock) on the hive's lock file, written
// whole to a temporary file, fsync'ed and renamed over the old one, so concurrent writers lose
// nothing and a crash or a failed write leaves either the old or the new file. A missing or
// corrupt file reads as an empty hive (a corrupt one is kept aside as "<hive>.reg.corrupt" when
// next written). Keys lie at most kMaxKeyDepth levels deep with paths of at most
// kMaxKeyPathLength characters (hive_tree.h); a file holding one beyond them is corrupt.
//
// Key paths are '\'-separated, relative to the hive root ("Software\\QELDA\\MERIDOC"); empty
// components are ignored, so "" is the root. Key and value names compare without case (full
// Unicode simple case folding) and keep the spelling they were created with. The empty value
// name is the key's default value. All texts are UTF-8 and may hold any character.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive_tree.h"

namespace platform::registry {

enum class Hive { kCurrentUser, kClassesRoot };

// "HKEY_CURRENT_USER" / "HKEY_CLASSES_ROOT": also the stem of the hive's file names.
std::string_view HiveName(Hive hive);

enum class Status {
  kOk,
  kNotFound,        // the key or value does not exist
  kIoError,         // the store could not be read, locked or written; nothing was changed
  kKeyPathTooLong,  // deeper than kMaxKeyDepth or longer than kMaxKeyPathLength; nothing was
                    // changed
};

// The calls that change files when a hive is written. The store uses the system's; tests pass
// one that fails on purpose. Each returns what the system call of its name returns (-1 and errno
// on failure).
class HiveWriteCalls {
 public:
  virtual ~HiveWriteCalls() = default;
  virtual long Write(int fd, const void* data, size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);
};

// Reads the hive as it is now (empty when missing or corrupt). Never fails.
HiveTree ReadHive(Hive hive);

// Reads one hive again and again, parsing it only when its file's bytes changed since the last
// read (reading the small file costs little, parsing it much): for callers that look keys up on
// every request. Sees every change, as ReadHive does. Use from one thread at a time.
class HiveReader {
 public:
  explicit HiveReader(Hive hive) : m_hive(hive) {}
  // The hive as it is now; valid until the next call.
  const HiveTree& Read();

 private:
  Hive m_hive;
  bool m_hasRead = false;
  std::optional<std::string> m_bytes;  // what m_tree was parsed from; nullopt: no readable file
  HiveTree m_tree;
};

// Runs `change` on the current hive under the hive's write lock and writes the result when
// `change` returns true (false: leave the file alone; the result is then kOk). kIoError when
// the lock or the write failed; then the file on disk is unchanged.
Status ModifyHive(Hive hive, const std::function<bool(HiveTree&)>& change);
// The same, changing the files through `calls`.
Status ModifyHive(Hive hive, const std::function<bool(HiveTree&)>& change, HiveWriteCalls& calls);

// Single-step helpers over ReadHive / ModifyHive.
bool KeyExists(Hive hive, std::string_view keyPath);
// Creates the key and its missing parents (existing keys are left as they are).
// kKeyPathTooLong beyond the bounds (IsValidKeyPath), as for the writes below.
Status CreateKey(Hive hive, std::string_view keyPath);
// nullopt when the key or value is missing or the value is not a string.
std::optional<std::string> ReadString(Hive hive, std::string_view keyPath, std::string_view name);
// Writes a string value, creating the key when missing.
Status WriteString(Hive hive, std::string_view keyPath, std::string_view name,
                   std::string_view value);
std::optional<uint32_t> ReadDword(Hive hive, std::string_view keyPath, std::string_view name);
Status WriteDword(Hive hive, std::string_view keyPath, std::string_view name, uint32_t value);
// kNotFound when the value (or its key) does not exist.
Status DeleteValue(Hive hive, std::string_view keyPath, std::string_view name);
// Deletes the key with all its sub-keys and values. kNotFound when it does not exist. The
// root cannot be deleted: an empty path clears the hive instead.
Status DeleteKeyTree(Hive hive, std::string_view keyPath);
// The names of the direct sub-keys / the values of a key, sorted without case; empty when the
// key does not exist.
std::vector<std::string> EnumerateSubKeys(Hive hive, std::string_view keyPath);
std::vector<RegistryValue> EnumerateValues(Hive hive, std::string_view keyPath);

}  // namespace platform::registry
