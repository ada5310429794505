// Byte-level package fixtures.
#include "pkg/tests/package_fixture.h"

#include <cstring>

namespace pkg_test {

// Writes value as four little-endian bytes at offset, first padding the string with NUL bytes if
// the field would run past its end. For example, 284 (0x11C) at offset 0 becomes the bytes 0x1C,
// 0x01, 0x00, 0x00.
void PutI32(std::string& bytes, size_t offset, int32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Reads four little-endian bytes back into a signed value, the inverse of PutI32. operator[] is
// unchecked here, so offset + 4 must not exceed bytes.size().
int32_t GetI32(const std::string& bytes, size_t offset) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

namespace {

// Builds the 284-byte package header. The magic sits at 0 and bytes 3 to 11 stay zero. Major,
// minor and count sit at 12, 16 and 20, and the folder name starts at 24.
std::string Header(int32_t major, int32_t minor, int32_t count, const std::string& folder) {
  std::string header(284, '\0');
  std::memcpy(header.data(), "PKG", 3);
  PutI32(header, 12, major);
  PutI32(header, 16, minor);
  PutI32(header, 20, count);
  // Cutting the folder to 259 bytes ends it at byte 282, so the header's last byte stays NUL.
  std::memcpy(header.data() + 24, folder.data(), std::min<size_t>(folder.size(), 259));
  return header;
}

}  // namespace

// A member is a 280-byte header and then its data. The header holds the name (260 bytes at 0), the
// type (9 bytes at 260, so byte 269 stays NUL), the compressed flag at 270, the file size at 272
// and the stored size at 276.
std::string MemberBytes(const FixtureMember& member) {
  std::string header(280, '\0');
  std::memcpy(header.data(), member.name.data(), std::min<size_t>(member.name.size(), 260));
  std::memcpy(header.data() + 260, member.type.data(), std::min<size_t>(member.type.size(), 9));
  header[270] = member.compressed ? 1 : 0;
  // Without an explicit fileSize, the file size equals the stored data length, which is what a
  // stored member needs. Tests set fileSize for compressed members or to make the two disagree.
  PutI32(header, 272, member.fileSize.value_or(static_cast<int32_t>(member.data.size())));
  PutI32(header, 276, static_cast<int32_t>(member.data.size()));
  return header + member.data;
}

// Lays out the header (count 0, empty folder), the members, one 8-byte directory entry per member
// (header offset, then the removed flag at byte 4), and a 28-byte trailer. The trailer holds the
// directory offset, the entry count and a 16-byte tag. An empty list gives 284 + 28 = 312 bytes.
std::string BuildPackage12(const std::vector<FixtureMember>& members, int32_t major,
                           int32_t minor) {
  std::string bytes = Header(major, minor, 0, "");
  std::string directory;
  for (const FixtureMember& member : members) {
    std::string entry(8, '\0');
    // Taken before the member is appended, so the entry points at that member's header.
    PutI32(entry, 0, static_cast<int32_t>(bytes.size()));
    entry[4] = member.removed ? 1 : 0;
    directory += entry;
    bytes += MemberBytes(member);
  }
  std::string trailer(28, '\0');
  PutI32(trailer, 0, static_cast<int32_t>(bytes.size()));
  PutI32(trailer, 4, static_cast<int32_t>(members.size()));
  // Copying 16 bytes takes the literal's terminating NUL too.
  std::memcpy(trailer.data() + 8, "%%pkg trailer%%", 16);
  return bytes + directory + trailer;
}

// Keeps everything before the directory the trailer points to, writes one entry per given offset
// with a removed flag of 0, and reuses the old trailer with its offset and count rewritten.
// Requires a package of at least 28 bytes.
std::string WithDirectory(const std::string& package, const std::vector<int32_t>& headerOffsets) {
  const auto directory = static_cast<size_t>(GetI32(package, package.size() - 28));
  std::string bytes = package.substr(0, directory);
  for (const int32_t offset : headerOffsets) {
    std::string entry(8, '\0');
    PutI32(entry, 0, offset);
    bytes += entry;
  }
  std::string trailer = package.substr(package.size() - 28);
  PutI32(trailer, 0, static_cast<int32_t>(directory));
  PutI32(trailer, 4, static_cast<int32_t>(headerOffsets.size()));
  return bytes + trailer;
}

// The count and folder are written as given, so count may disagree with the members. No directory
// or trailer follows.
std::string BuildPackage11(const std::vector<FixtureMember>& members, int32_t count,
                           const std::string& folder) {
  std::string bytes = Header(1, 1, count, folder);
  for (const FixtureMember& member : members) bytes += MemberBytes(member);
  return bytes;
}

}  // namespace pkg_test
