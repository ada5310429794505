// Acceptance checks and the member walk. Every offset and size read from the package is checked
// against the bytes that are there before anything is taken from them.
#include "pkg/package_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/member_name.h"

namespace pkg {

namespace {

template <typename Record>
Record ReadRecord(std::span<const std::byte> bytes, int64_t offset) {
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

bool Fits(std::span<const std::byte> bytes, int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && offset <= static_cast<int64_t>(bytes.size()) &&
         length <= static_cast<int64_t>(bytes.size()) - offset;
}

}  // namespace

PackageCheck CheckPackage(std::span<const std::byte> package, PackageInfo& info) {
  info = PackageInfo{};
  if (package.size() < kMinPackageSize || package.size() > kMaxPackageSize)
    return PackageCheck::kNotPackage;
  const auto header = ReadRecord<PackageHeader>(package, 0);
  if (!HasPackageMagic(header)) return PackageCheck::kNotPackage;
  info.majorVersion = header.majorVersion;
  info.minorVersion = header.minorVersion;
  if (header.majorVersion > kMajorVersion || header.minorVersion > kMinorVersion)
    return PackageCheck::kVersion;
  if (header.majorVersion == kMajorVersion && header.minorVersion == kOldMinorVersion) {
    info.layout = Layout::k11;
    info.memberCount = header.memberCount;
    info.folderName = FieldText(
        reinterpret_cast<const char*>(package.data()) + offsetof(PackageHeader, folderName),
        sizeof header.folderName);
    return PackageCheck::kOk;
  }
  const auto trailer =
      ReadRecord<Trailer>(package, static_cast<int64_t>(package.size() - sizeof(Trailer)));
  if (!HasTrailerMagic(trailer)) return PackageCheck::kNotPackage;
  info.layout = Layout::k12;
  info.memberCount = trailer.entryCount;
  info.directoryOffset = trailer.directoryOffset;
  return PackageCheck::kOk;
}

MemberWalk::MemberWalk(std::span<const std::byte> package, const PackageInfo& info)
    : m_package(package), m_info(info), m_nextHeader(sizeof(PackageHeader)) {}

WalkStep MemberWalk::Next(MemberView& member) {
  if (m_info.layout == Layout::k12) {
    if (m_visited >= m_info.memberCount) return WalkStep::kEnd;
    const int64_t entryOffset =
        m_info.directoryOffset + m_visited * static_cast<int64_t>(sizeof(DirectoryEntry));
    if (!Fits(m_package, entryOffset, sizeof(DirectoryEntry))) return WalkStep::kDamaged;
    const auto entry = ReadRecord<DirectoryEntry>(m_package, entryOffset);
    const WalkStep step = ReadMemberAt(entry.headerOffset, member);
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
  m_nextHeader += static_cast<int64_t>(sizeof(MemberHeader)) + member.storedSize;
  ++m_visited;
  return step;
}

WalkStep MemberWalk::ReadMemberAt(int64_t offset, MemberView& member) const {
  if (!Fits(m_package, offset, sizeof(MemberHeader))) return WalkStep::kDamaged;
  const auto header = ReadRecord<MemberHeader>(m_package, offset);
  const int64_t dataOffset = offset + static_cast<int64_t>(sizeof(MemberHeader));
  if (header.fileSize < 0 || !Fits(m_package, dataOffset, header.storedSize))
    return WalkStep::kDamaged;
  // A stored member is its data; a stream cannot expand beyond its bound, so a larger claim is
  // damage, and no buffer is ever sized by it.
  const bool sizesFit = header.compressed != 0
                            ? header.fileSize <= MaxExpandedSize(header.storedSize)
                            : header.fileSize <= header.storedSize;
  if (!sizesFit) return WalkStep::kDamaged;
  const char* base = reinterpret_cast<const char*>(m_package.data()) + offset;
  member = MemberView{};
  member.headerOffset = offset;
  member.storedName = FieldText(base + offsetof(MemberHeader, storedName), kNameFieldSize);
  member.typeText = FieldText(base + offsetof(MemberHeader, typeText), kTypeFieldSize);
  member.compressed = header.compressed != 0;
  member.fileSize = header.fileSize;
  member.storedSize = header.storedSize;
  member.data =
      m_package.subspan(static_cast<size_t>(dataOffset), static_cast<size_t>(header.storedSize));
  return WalkStep::kMember;
}

bool HasDistinctMembers(std::span<const std::byte> package, const PackageInfo& info) {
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
  return platform::StartsWithIgnoringAsciiCase(platform::LastNameComponent(member.storedName),
                                               wantedAnsi);
}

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
