// A per-user named lock that stands in for a named mutex held for the life of a process: an
// advisory lock (flock) on a file named after the lock in the per-user lock folder. The system
// drops the lock when the process ends, however it ends, so a crash never leaves it taken.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/core/unique_fd.h"

namespace platform {

class InstanceLock {
 public:
  enum class Outcome {
    kAcquired,       // this object holds the lock until it is destroyed
    kHeldElsewhere,  // another holder (usually another process) has it
    kUnavailable,    // the lock file could not be made; nobody holds the lock
  };

  // Tries once, without waiting, to take the lock `name` (any text; characters that cannot stand
  // in a file name are replaced).
  explicit InstanceLock(std::string_view name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  Outcome GetOutcome() const { return m_outcome; }
  const std::filesystem::path& LockFile() const { return m_lockFile; }

  // The folder of the lock files: "locks" under the per-user root.
  static std::filesystem::path LockFolder();

 private:
  std::filesystem::path m_lockFile;
  UniqueFd m_fd;
  Outcome m_outcome = Outcome::kUnavailable;
};

}  // namespace platform
