// The in-memory profile behind pkg.spn and its text form.
#include "pkg/description_writer.h"

#include <algorithm>

#include "pkg/posix_file.h"

namespace pkg {

void DescriptionProfile::WriteKey(std::string_view section, std::string_view key,
                                  std::string_view value) {
  // Names compare exactly: on this system two paths that differ only in case are two files.
  auto found = std::find_if(m_sections.begin(), m_sections.end(),
                            [&](const Section& s) { return s.name == section; });
  if (found == m_sections.end()) {
    m_sections.push_back(Section{std::string(section), {}});
    found = std::prev(m_sections.end());
  }
  for (auto& [name, old] : found->keys) {
    if (name == key) {
      old = value;
      return;
    }
  }
  found->keys.emplace_back(std::string(key), std::string(value));
}

std::string DescriptionProfile::Text() const {
  std::string text;
  for (const Section& section : m_sections) {
    text += '[' + section.name + "]\r\n";
    for (const auto& [key, value] : section.keys) text += key + '=' + value + "\r\n";
  }
  return text;
}

bool DescriptionProfile::SaveTo(const std::string& path, FileWrites& writes) const {
  // The temporary folder may be shared: a link planted at the fixed name is replaced, never
  // written through.
  return ReplaceFile(path, AsBytes(Text()), writes);
}

}  // namespace pkg
