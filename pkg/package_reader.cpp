// Acceptance checks and the member walk. Every offset and size read from the package is checked
// against the package's size before anything is read there.
#include "pkg/package_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/member_name.h"

namespace pkg {

namespace {

bool Fits(const PackageBytes& bytes, int64_t offset, int64_t length) {
  // Comparing length with Size minus offset, after checking offset, avoids adding the two. For
  // example, with size 1000, offset 990 and length 20, 20 <= 10 fails.
  return offset >= 0 && length >= 0 && offset <= bytes.Size() && length <= bytes.Size() - offset;
}

// Reads a record that lies wholly inside the package; false when it does not, or cannot be read.
template <typename Record>
bool ReadRecord(const PackageBytes& bytes, int64_t offset, Record& record) {
  // Fits is checked before Read, so Read is never asked for bytes outside the package.
  return Fits(bytes, offset, sizeof record) &&
         bytes.Read(offset, {reinterpret_cast<std::byte*>(&record), sizeof record});
}

}  // namespace

// Expects the whole range to lie inside m_bytes; ReadRecord checks this with Fits before calling.
bool MemoryPackageBytes::Read(int64_t offset, std::span<std::byte> out) const {
  std::memcpy(out.data(), m_bytes.data() + offset, out.size());
  return true;
}

PackageCheck CheckPackage(std::span<const std::byte> package, PackageInfo& info) {
  return CheckPackage(MemoryPackageBytes(package), info);
}

PackageCheck CheckPackage(const PackageBytes& package, PackageInfo& info) {
  // info is reset first, so a failure returns defaults, except for the versions a kVersion result
  // leaves filled in.
  info = PackageInfo{};
  if (package.Size() < static_cast<int64_t>(kMinPackageSize) || package.Size() > kMaxPackageSize)
    return PackageCheck::kNotPackage;
  PackageHeader header;
  if (!ReadRecord(package, 0, header) || !HasPackageMagic(header)) return PackageCheck::kNotPackage;
  info.majorVersion = header.majorVersion;
  info.minorVersion = header.minorVersion;
  // Either part being too high is refused: 1.3 and 2.0 are both kVersion. Versions below, such as
  // 1.0, fall through to the trailer check as layout 1.2.
  if (header.majorVersion > kMajorVersion || header.minorVersion > kMinorVersion)
    return PackageCheck::kVersion;
  // Layout 1.1 has no trailer, so its count and folder name come from the header.
  if (header.majorVersion == kMajorVersion && header.minorVersion == kOldMinorVersion) {
    info.layout = Layout::k11;
    info.memberCount = header.memberCount;
    info.folderName = FieldText(header.folderName, sizeof header.folderName);
    return PackageCheck::kOk;
  }
  Trailer trailer;
  // The trailer is the last 28 bytes. The minimum size puts it after the header. Its offsets are
  // not checked here; MemberWalk checks each one when it reads it.
  if (!ReadRecord(package, package.Size() - static_cast<int64_t>(sizeof trailer), trailer) ||
      !HasTrailerMagic(trailer))
    return PackageCheck::kNotPackage;
  info.layout = Layout::k12;
  info.memberCount = trailer.entryCount;
  info.directoryOffset = trailer.directoryOffset;
  return PackageCheck::kOk;
}

MemberWalk::MemberWalk(const PackageBytes& package, const PackageInfo& info)
    : m_package(package), m_info(info), m_nextHeader(sizeof(PackageHeader)) {}

MemberWalk::MemberWalk(std::span<const std::byte> package, const PackageInfo& info)
    : m_memory(package), m_package(m_memory), m_info(info), m_nextHeader(sizeof(PackageHeader)) {}

WalkStep MemberWalk::Next(MemberView& member) {
  if (m_info.layout == Layout::k12) {
    if (m_visited >= m_info.memberCount) return WalkStep::kEnd;
    // For example, with directoryOffset 5000 and two members visited, the third entry is read at
    // 5000 + 2 * 8 = 5016.
    const int64_t entryOffset =
        m_info.directoryOffset + m_visited * static_cast<int64_t>(sizeof(DirectoryEntry));
    DirectoryEntry entry;
    if (!ReadRecord(m_package, entryOffset, entry)) return WalkStep::kDamaged;
    const WalkStep step = ReadMemberAt(entry.headerOffset, member);
    // m_visited moves only past a good member, so a damaged entry keeps being reported on each
    // call.
    if (step != WalkStep::kMember) return step;
    member.removed = entry.removed != 0;
    ++m_visited;
    return step;
  }
  // Layout 1.1 writers disagreed on whether the count was the number of members or one less;
  // reading up to count + 1 headers while whole headers remain reads both.
  if (m_visited > static_cast<int64_t>(m_info.memberCount)) return WalkStep::kEnd;
  if (!Fits(m_package, m_nextHeader, sizeof(MemberHeader))) return WalkStep::kEnd;
  const WalkStep step = ReadMemberAt(m_nextHeader, member);
  if (step != WalkStep::kMember) return step;
  // storedSize was already checked to fit, so the next header offset never passes the package
  // size.
  m_nextHeader += static_cast<int64_t>(sizeof(MemberHeader)) + member.storedSize;
  ++m_visited;
  return step;
}

WalkStep MemberWalk::ReadMemberAt(int64_t offset, MemberView& member) {
  // The header is kept in m_header, and storedName and typeText are views into it. They stay valid
  // only until the next read.
  if (!ReadRecord(m_package, offset, m_header)) return WalkStep::kDamaged;
  const MemberHeader& header = m_header;
  const int64_t dataOffset = offset + static_cast<int64_t>(sizeof(MemberHeader));
  // A negative storedSize fails Fits. For example, with storedSize 104 a stream may claim at most
  // (104 - 4) * 48 + 64 = 4864 bytes, so a fileSize of 5000 is damage.
  if (header.fileSize < 0 || !Fits(m_package, dataOffset, header.storedSize))
    return WalkStep::kDamaged;
  // A stored member is its data; a stream cannot expand beyond its bound, so a larger claim is
  // damage, and no buffer is ever sized by it.
  const bool sizesFit = header.compressed != 0
                            ? header.fileSize <= MaxExpandedSize(header.storedSize)
                            : header.fileSize <= header.storedSize;
  if (!sizesFit) return WalkStep::kDamaged;
  member = MemberView{};
  member.headerOffset = offset;
  member.storedName = FieldText(header.storedName, kNameFieldSize);
  member.typeText = FieldText(header.typeText, kTypeFieldSize);
  member.compressed = header.compressed != 0;
  member.fileSize = header.fileSize;
  member.storedSize = header.storedSize;
  member.dataOffset = dataOffset;
  return WalkStep::kMember;
}

bool HasDistinctMembers(std::span<const std::byte> package, const PackageInfo& info) {
  return HasDistinctMembers(MemoryPackageBytes(package), info);
}

bool HasDistinctMembers(const PackageBytes& package, const PackageInfo& info) {
  // The spans are sorted by start, and each is checked against the one before. Touching spans such
  // as [300,700) and [700,900) pass; [300,700) and [650,900) do not. The walk stops at the first
  // step that is not a member.
  std::vector<std::pair<int64_t, int64_t>> spans;  // [header, end of data) of each member
  MemberWalk walk(package, info);
  for (MemberView member; walk.Next(member) == WalkStep::kMember;) {
    spans.emplace_back(
        member.headerOffset,
        member.headerOffset + static_cast<int64_t>(sizeof(MemberHeader)) + member.storedSize);
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) return false;
  return true;
}

PackageCheck ExpandedSize(std::span<const std::byte> package, bool skipRemoved, int64_t& bytes) {
  bytes = 0;
  PackageInfo info;
  const PackageCheck check = CheckPackage(package, info);
  if (check != PackageCheck::kOk) return check;
  // Checked first so that two entries naming one header cannot count its size twice.
  if (!HasDistinctMembers(package, info)) return PackageCheck::kNotPackage;
  int64_t total = 0;
  MemberWalk walk(package, info);
  for (MemberView member;;) {
    const WalkStep step = walk.Next(member);
    if (step == WalkStep::kEnd) break;
    if (step == WalkStep::kDamaged) return PackageCheck::kNotPackage;
    if (!skipRemoved || !member.removed) total += member.fileSize;
  }
  bytes = total;
  return PackageCheck::kOk;
}

bool IsWantedMember(const MemberView& member, std::string_view wantedAnsi) {
  // Case-insensitive ASCII prefix match on the last component of the stored name: "read" matches a
  // member whose last component is "README.TXT".
  return platform::StartsWithIgnoringAsciiCase(platform::LastNameComponent(member.storedName),
                                               wantedAnsi);
}

// Returns the first match in walk order. It returns nullopt for a rejected or overlapping package,
// or when nothing matches; a damaged member ends the search.
std::optional<int64_t> WantedMemberSize(std::span<const std::byte> package,
                                        std::string_view wantedAnsi) {
  PackageInfo info;
  if (CheckPackage(package, info) != PackageCheck::kOk || !HasDistinctMembers(package, info))
    return std::nullopt;
  MemberWalk walk(package, info);
  for (MemberView member; walk.Next(member) == WalkStep::kMember;)
    if (IsWantedMember(member, wantedAnsi)) return member.fileSize;
  return std::nullopt;
}

}  // namespace pkg
