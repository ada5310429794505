// Test helpers: temporary folders, environment overrides and whole-file reads and writes.
#include "testing/temp_dir.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/core/file_io.h"
#include "platform/core/unique_fd.h"

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why it is given the mutable buffer of
  // a string.
  std::string pattern = (std::filesystem::temp_directory_path() / "qelda-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // simply left behind.
  std::filesystem::remove_all(m_path, ignored);
}

bool TempDir::IsEmpty() const { return std::filesystem::is_empty(m_path); }

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  // The old value is saved before any change, so the destructor can restore it. A variable that
  // was unset stays nullopt and is unset again.
  if (const char* old = std::getenv(m_name.c_str())) m_old = old;
  if (value)
    setenv(m_name.c_str(), value->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

// SIZE_MAX puts no size limit on the read.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::string bytes;
  if (platform::ReadWholeFile(path, SIZE_MAX, bytes) != platform::ReadFileStatus::kOk)
    throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // O_TRUNC overwrites an existing file, O_CLOEXEC keeps the descriptor out of child processes,
  // and 0666 is further reduced by the umask.
  platform::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  // close(2) can be the first to report a failed write.
  if (!fd.IsOpen() || !platform::WriteAll(fd.Get(), bytes) || !fd.Close())
    throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testing_support
