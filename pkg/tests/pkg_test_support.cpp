// Test helpers over the exports.
#include "pkg/tests/pkg_test_support.h"

#include "pkg/pkg.h"
#include "platform/core/user_folders.h"

namespace pkg_test {

// Paths are relative to root. Real directories get a trailing '/', and a link to a directory is
// listed without one and is not descended into. The set sorts the entries and drops duplicates.
std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    tree.insert(entry.is_directory() && !entry.is_symlink() ? relative + "/" : relative);
  }
  return tree;
}

// The log sits next to the executable, with ".dbg" appended to its path.
fs::path LogPath() { return platform::ExecutablePath().string() + ".dbg"; }

// Records the log's size before switching logging on (0 if the file is absent), so NewText returns
// only what later calls append.
LogWatch::LogWatch() {
  std::error_code error;
  const auto size = fs::file_size(LogPath(), error);
  m_start = error ? 0 : size;
  PKG_SetLogLevel(1);
}

LogWatch::~LogWatch() { PKG_SetLogLevel(0); }

std::string LogWatch::NewText() const {
  const std::string all = fs::exists(LogPath()) ? ReadFileBytes(LogPath()) : std::string();
  // If the log is now no longer than the mark, the result is empty.
  return all.size() > m_start ? all.substr(m_start) : std::string();
}

}  // namespace pkg_test
