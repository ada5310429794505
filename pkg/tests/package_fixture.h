// Packages made byte by byte for tests, independent of the library's own writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pkg_test {

struct FixtureMember {
  FixtureMember(std::string name, std::string data, bool compressed = false,
                std::string type = "HTM")
      : name(std::move(name)),
        data(std::move(data)),
        compressed(compressed),
        type(std::move(type)) {}
  std::string name;  // stored name, ANSI bytes
  std::string data;  // the bytes after the header
  bool compressed = false;
  std::string type = "HTM";
  std::optional<int32_t> fileSize;  // default: data.size()
  bool removed = false;
};

// Layout 1.2 (or any version numbers): header, members, directory, trailer.
std::string BuildPackage12(const std::vector<FixtureMember>& members, int32_t major = 1,
                           int32_t minor = 2);
// Layout 1.1: header with count and folder name, members back to back.
std::string BuildPackage11(const std::vector<FixtureMember>& members, int32_t count,
                           const std::string& folder);

// package (layout 1.2) with its directory replaced by one entry per header offset given.
std::string WithDirectory(const std::string& package, const std::vector<int32_t>& headerOffsets);

// A compressed member: its stream and the file size it expands to.
inline FixtureMember CompressedMember(std::string name, std::string stream, int32_t fileSize) {
  FixtureMember member(std::move(name), std::move(stream), true);
  member.fileSize = fileSize;
  return member;
}

// 100 times 'a' as the compressor writes it.
inline const std::string kHundredAStream("\x64\x00\x00\x00\xF6\xFB\x40\x16\x00\x00", 10);

// A compressed member of storedBytes (at least 10) that unpacks to 48 times as many bytes: the
// stream codes 100 'a's and pads the rest, and the decoder zero-fills up to the claimed file size.
inline FixtureMember ExpandingMember(std::string name, int32_t storedBytes) {
  std::string stream = kHundredAStream;
  stream.resize(static_cast<size_t>(storedBytes), '\0');
  return CompressedMember(std::move(name), std::move(stream), (storedBytes - 4) * 48);
}

// A member header followed by its data.
std::string MemberBytes(const FixtureMember& member);

void PutI32(std::string& bytes, size_t offset, int32_t value);
int32_t GetI32(const std::string& bytes, size_t offset);

// "abc" as the compressor writes it.
inline const std::string kAbcStream("\x03\x00\x00\x00\xF6\xFB\xBD\xE0", 8);

}  // namespace pkg_test
