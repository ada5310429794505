// Helpers for tests that drive the library through its exports.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace pkg_test {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Every file and folder below root, as relative paths ("sub/", "sub/a.htm").
std::set<std::string> TreeOf(const fs::path& root);

// The log file of this test program, and what was appended to it since Mark().
class LogWatch {
 public:
  LogWatch();   // switches the log on
  ~LogWatch();  // switches it off
  std::string NewText() const;

 private:
  std::uintmax_t m_start = 0;
};

fs::path LogPath();

}  // namespace pkg_test
