// Reading a package, held in memory or read piece by piece: the acceptance checks of both layouts
// and a walk over the members that never reaches outside the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/package_format.h"

namespace pkg {

// The bytes of a package, read by offset. Readers check every offset against Size() first.
class PackageBytes {
 public:
  virtual int64_t Size() const = 0;
  // Copies the bytes at [offset, offset + out.size()), which lie within Size(), into out; false
  // when they could not be read (a read error, or a file that shrank).
  virtual bool Read(int64_t offset, std::span<std::byte> out) const = 0;

 protected:
  ~PackageBytes() = default;
};

// A package held whole in memory.
class MemoryPackageBytes final : public PackageBytes {
 public:
  explicit MemoryPackageBytes(std::span<const std::byte> bytes) : m_bytes(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(m_bytes.size()); }
  bool Read(int64_t offset, std::span<std::byte> out) const override;

 private:
  std::span<const std::byte> m_bytes;
};

enum class Layout { k11, k12 };

struct PackageInfo {
  Layout layout = Layout::k12;
  int32_t majorVersion = 0;
  int32_t minorVersion = 0;
  std::string folderName;       // layout 1.1 only, ANSI
  int32_t memberCount = 0;      // layout 1.2: directory entries; layout 1.1: the header's count
  int64_t directoryOffset = 0;  // layout 1.2 only
};

enum class PackageCheck { kOk, kNotPackage, kVersion };

// Applies the readers' acceptance rules in order: length, magic, version, and for layout 1.2 the
// trailer. info.majorVersion/minorVersion are filled in before kVersion is returned. A read
// error counts as kNotPackage.
PackageCheck CheckPackage(const PackageBytes& package, PackageInfo& info);
PackageCheck CheckPackage(std::span<const std::byte> package, PackageInfo& info);

// A member as the walk found it. The name and type views point into the walk and stay valid
// until its next step.
struct MemberView {
  int64_t headerOffset = 0;
  std::string_view storedName;  // ANSI, '\' separators
  std::string_view typeText;
  bool compressed = false;
  bool removed = false;
  int32_t fileSize = 0;
  int32_t storedSize = 0;
  int64_t dataOffset = 0;  // storedSize bytes of data start here, inside the package
};

enum class WalkStep {
  kMember,   // the next member, wholly inside the package
  kEnd,      // no more members
  kDamaged,  // the next member lies outside the package, its sizes cannot be right, or its
             // records could not be read
};

// Visits the members of a checked package: layout 1.2 through the directory of the last trailer,
// layout 1.1 header after header (at most count + 1, stopping where no whole header is left).
// The walk keeps a reference to package, which must outlive it.
class MemberWalk {
 public:
  MemberWalk(const PackageBytes& package, const PackageInfo& info);
  // Over bytes in memory, which must outlive the walk.
  MemberWalk(std::span<const std::byte> package, const PackageInfo& info);
  MemberWalk(const MemberWalk&) = delete;
  MemberWalk& operator=(const MemberWalk&) = delete;
  WalkStep Next(MemberView& member);

 private:
  WalkStep ReadMemberAt(int64_t offset, MemberView& member);

  MemoryPackageBytes m_memory{{}};  // the bytes of the second constructor
  const PackageBytes& m_package;
  PackageInfo m_info;
  MemberHeader m_header{};  // the last member's header, which its views point into
  int64_t m_visited = 0;
  int64_t m_nextHeader = 0;  // layout 1.1
};

// Whether the members a walk reaches before its end (or before the first damaged one) each have
// bytes of their own. A directory that names one member header twice, or members whose headers
// and data overlap, would let a small package write without bound: readers refuse it as damaged.
bool HasDistinctMembers(const PackageBytes& package, const PackageInfo& info);
bool HasDistinctMembers(std::span<const std::byte> package, const PackageInfo& info);

// What unpacking the whole package writes at most: the file sizes its members give, removed ones
// left out when skipRemoved. Unpacking writes each member at exactly its size, so this lets a
// caller refuse a package before anything is written. A package the unpackers refuse (damaged,
// or with members sharing bytes) is kNotPackage, and bytes is then 0.
PackageCheck ExpandedSize(std::span<const std::byte> package, bool skipRemoved, int64_t& bytes);

// Whether the one-member unpacker takes `member` when asked for wantedAnsi: its last name
// component begins with wantedAnsi, ASCII letters compared without regard to case.
bool IsWantedMember(const MemberView& member, std::string_view wantedAnsi);

// The file size of the member the one-member unpacker writes for wantedAnsi (the first wanted
// one), so a caller can refuse it before it is written. nullopt when there is none before the
// walk ends, or the unpackers refuse the package.
std::optional<int64_t> WantedMemberSize(std::span<const std::byte> package,
                                        std::string_view wantedAnsi);

}  // namespace pkg
