// The description file pkg.spn: an INI text in the ANSI code page that names a package's entry
// file and describes every file packed. Keys are written one at a time, as a profile writer does:
// a section is added at the end the first time a key goes into it, a key at the end of its section,
// and writing a key again replaces its value.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/file_writes.h"

namespace pkg {

class DescriptionProfile {
 public:
  void WriteKey(std::string_view section, std::string_view key, std::string_view value);

  // "[section]" and "key=value" lines, each ended by CR LF.
  std::string Text() const;

  // Writes Text() to a new file renamed over path. Returns false (path unchanged) on failure.
  bool SaveTo(const std::string& path, FileWrites& writes = SystemFileWrites()) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<Section> m_sections;
};

}  // namespace pkg
