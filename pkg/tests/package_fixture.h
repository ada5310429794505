// Packages made byte by byte for tests, independent of the library's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkg_test {

struct FixtureMember {
  std::string name;            // stored name, ANSI bytes
  std::string data;            // the bytes after the header
  bool compressed = false;
  std::string type = "HTM";
  int32_t fileSize = -1;       // -1: data.size()
  bool removed = false;
};

// Layout 1.2 (or any version numbers): header, members, directory, trailer.
std::string BuildPackage12(const std::vector<FixtureMember>& members, int32_t major = 1,
                           int32_t minor = 2);
// Layout 1.1: header with count and folder name, members back to back.
std::string BuildPackage11(const std::vector<FixtureMember>& members, int32_t count,
                           const std::string& folder);

// A member header followed by its data.
std::string MemberBytes(const FixtureMember& member);

void PutI32(std::string& bytes, size_t offset, int32_t value);
int32_t GetI32(const std::string& bytes, size_t offset);

// "abc" as the compressor writes it.
inline const std::string kAbcStream("\x03\x00\x00\x00\xF6\xFB\xBD\xE0", 8);
// 100 times 'a' as the compressor writes it.
inline const std::string kHundredAStream("\x64\x00\x00\x00\xF6\xFB\x40\x16\x00\x00", 10);

}  // namespace pkg_test
