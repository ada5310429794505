// The bytes of a package: records of both layouts, and the rules that derive a member's stored
// name, type text and compressed flag from its source path. Knows nothing of the disk.
//
// Layout 1.2 (the one written): package header, then per member its header and data, then the
// directory (one entry per member) and the 28-byte trailer. Layout 1.1 (read only): package header
// with a member count and a folder name, then the members back to back.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pkg {

static_assert(std::endian::native == std::endian::little, "records are read in place");

inline constexpr int32_t kMajorVersion = 1;
inline constexpr int32_t kMinorVersion = 2;     // layout 1.2, the one written
inline constexpr int32_t kOldMinorVersion = 1;  // layout 1.1, read only
inline constexpr size_t kNameFieldSize = 260;   // stored name and its zero byte
inline constexpr size_t kTypeFieldSize = 10;    // type text and its zero byte
inline constexpr size_t kMaxNameLength = kNameFieldSize - 1;
inline constexpr size_t kMinPackageSize = 312;         // header + trailer of an empty package
inline constexpr int64_t kMaxPackageSize = INT32_MAX;  // offsets and sizes are signed 32-bit
inline constexpr char kTrailerMagic[16] = "%%pkg trailer%%";
inline constexpr std::string_view kDescriptionName = "\\pkg.spn";

#pragma pack(push, 1)
struct PackageHeader {
  char magic[4];  // "PKG" and a zero byte
  uint8_t reserved[8];
  int32_t majorVersion;
  int32_t minorVersion;
  int32_t memberCount;   // layout 1.1 only
  char folderName[260];  // layout 1.1 only
};
struct MemberHeader {
  char storedName[kNameFieldSize];
  char typeText[kTypeFieldSize];
  uint8_t compressed;  // 1: data is a compressor stream
  uint8_t reserved;
  int32_t fileSize;    // the member file's length
  int32_t storedSize;  // data bytes after this header
};
struct DirectoryEntry {
  int32_t headerOffset;
  uint8_t removed;  // non-zero: the member counts as removed
  uint8_t reserved[3];
};
struct Trailer {
  int32_t directoryOffset;
  int32_t entryCount;
  char magic[16];
  uint8_t reserved[4];
};
#pragma pack(pop)

static_assert(sizeof(PackageHeader) == 284);
static_assert(sizeof(MemberHeader) == 280);
static_assert(sizeof(DirectoryEntry) == 8);
static_assert(sizeof(Trailer) == 28);
static_assert(offsetof(MemberHeader, typeText) == 260 && offsetof(MemberHeader, compressed) == 270);
static_assert(offsetof(MemberHeader, fileSize) == 272 && offsetof(MemberHeader, storedSize) == 276);
static_assert(offsetof(PackageHeader, memberCount) == 20 &&
              offsetof(PackageHeader, folderName) == 24);
static_assert(kMinPackageSize == sizeof(PackageHeader) + sizeof(Trailer));

PackageHeader MakePackageHeader();
Trailer MakeTrailer(int32_t directoryOffset, int32_t entryCount);
bool HasPackageMagic(const PackageHeader& header);
bool HasTrailerMagic(const Trailer& trailer);

// A zero-terminated text field as a view (the whole field when it holds no zero byte).
std::string_view FieldText(const char* field, size_t fieldSize);

// The type text of a source path (ANSI, '\' separators): the upper-cased extension of the whole
// path, "Unknown" without any '.', at most 9 bytes.
std::string TypeTextFor(std::string_view ansiPath);

// Whether a member made from ansiPath is stored unchanged: its upper-cased extension, when it has
// at most 8 characters, occurs anywhere in "TIF GIF JPG JPEG MP3 SWF" (so "JP" and "" count too).
bool IsStoredUnchanged(std::string_view ansiPath);

// The stored name for ansiPath: from byte nameStart on, or from the last '\' character when
// nameStart is negative (empty without any); empty when nameStart lies past the end.
std::string StoredNameFor(std::string_view ansiPath, int32_t nameStart);

// The largest file a compressor stream of storedSize bytes can expand to: every coded item takes
// at least one bit, a match item at least ten bits for at most 60 bytes.
int64_t MaxExpandedSize(int64_t storedSize);

}  // namespace pkg
