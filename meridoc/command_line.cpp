// The "-f"/"-t" rule of the viewer's command line.
#include "meridoc/command_line.h"

#include <filesystem>
#include <system_error>

namespace meridoc {

std::string ParseCommandLine(std::string_view argument) {
  const size_t fileMark = argument.find("-f");
  if (fileMark == std::string_view::npos) return std::string(argument);
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::path(argument), error)) return std::string(argument);
  const size_t titleMark = argument.find("-t");
  // The file starts right after "-f" and ends before the single separator that precedes "-t";
  // a "-t" missing, before "-f" or right after it leaves no room for a file.
  const size_t start = fileMark + 2;
  if (titleMark == std::string_view::npos || titleMark < start + 1) return std::string();
  std::string file(argument.substr(start, titleMark - 1 - start));
  while (!file.empty() && static_cast<unsigned char>(file.back()) <= ' ') file.pop_back();
  return file;
}

}  // namespace meridoc
