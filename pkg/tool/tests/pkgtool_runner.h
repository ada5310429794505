// Runs the real pkgtool binary for the command-line tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pkgtool_testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs pkgtool with `words` (no shell expansion), standard error kept in `errFile`.
Outcome RunPkgtool(const std::vector<std::string>& words, const std::filesystem::path& errFile);

// A small lesson folder: index.htm, sub/pic.gif, 课文.txt.
void WriteLessonFolder(const std::filesystem::path& folder);

}  // namespace pkgtool_testing
