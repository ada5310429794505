// The named lock over flock on a per-user lock file.
#include "platform/qt/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/core/user_folders.h"

namespace platform {
namespace {

// Lock names may hold the Windows namespace separator ("Global\name"); a file name may not hold
// a separator, and "." or ".." would name a folder.
std::string LockFileName(std::string_view name) {
  std::string fileName(name);
  for (char& c : fileName)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (fileName.empty() || fileName == "." || fileName == "..") fileName = "_" + fileName;
  return fileName + ".lock";
}

}  // namespace

std::filesystem::path InstanceLock::LockFolder() { return UserRoot() / "locks"; }

InstanceLock::InstanceLock(std::string_view name) {
  const std::filesystem::path folder = LockFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  m_lockFile = folder / LockFileName(name);
  m_fd.Reset(open(m_lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!m_fd.IsOpen()) return;
  int result;
  do {
    result = flock(m_fd.Get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    m_outcome = Outcome::kAcquired;
    return;
  }
  m_outcome = errno == EWOULDBLOCK ? Outcome::kHeldElsewhere : Outcome::kUnavailable;
  m_fd.Reset();
}

// The file stays when the lock goes: removing it while another process waits to open it could
// let two holders lock two different files of the same name.
InstanceLock::~InstanceLock() = default;

}  // namespace platform
