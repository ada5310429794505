// Unpacking: the package is read whole, checked, and its members written one at a time below the
// destination. Memory holds the package, one expanded member and the decoder.
#include "pkg/unpack.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "pkg/codec/lzhuf_codec.h"
#include "pkg/debug_log.h"
#include "pkg/error_codes.h"
#include "pkg/library_state.h"
#include "pkg/output_folder.h"
#include "pkg/package_reader.h"
#include "pkg/posix_file.h"
#include "platform/core/code_page.h"
#include "platform/core/host_path.h"
#include "platform/core/member_name.h"

namespace pkg {

namespace {

// A stored name shown in a log line: UTF-8 when it decodes, else its bytes as they are.
std::string ShownName(std::string_view ansiName) {
  return platform::AnsiToUtf8(ansiName).value_or(std::string(ansiName));
}

// One unpacking call: the operation's name for log lines, the package bytes and the decoder,
// which every compressed member of the call reuses.
class Unpacker {
 public:
  Unpacker(std::string_view opName, const std::filesystem::path& pkgPath)
      : m_opName(opName), m_pkgPath(pkgPath) {}

  // Reads and checks the package; on failure records the code and logs it.
  bool Load();

  const PackageInfo& Info() const { return m_info; }
  std::span<const std::byte> Bytes() const { return AsBytes(m_file); }

  enum class Written { kOk, kRefused, kFailed };
  // Writes member at relative below out; failures record their code and log.
  Written WriteMember(OutputFolder& out, const std::filesystem::path& relative,
                      const MemberView& member);

  // A member lies outside the package, or shares its bytes with another: code 3 and the
  // package's log line.
  bool ReportDamaged() const { return Fail(kErrNotPackage, m_pkgPath.string()); }

  // Records code and logs it under this call's operation.
  bool Fail(int32_t code, std::optional<std::string_view> detail = std::nullopt) const {
    return pkg::Fail(m_opName, code, detail);
  }

 private:
  std::string_view m_opName;
  std::filesystem::path m_pkgPath;
  std::string m_file;  // the whole package; a member is a view into it
  PackageInfo m_info;
  LzhufCodec m_codec;
  // What is left to write in this call. Members that do not overlap cannot together expand
  // beyond what the whole package could, so this never trips once overlaps are refused; it is
  // the cheap guard that keeps one unpack bounded whatever the directory says.
  int64_t m_outputLeft = 0;
};

bool Unpacker::Load() {
  switch (platform::ReadWholeFile(m_pkgPath, static_cast<size_t>(kMaxPackageSize), m_file)) {
    case platform::ReadFileStatus::kOk:
      break;
    case platform::ReadFileStatus::kMissing:
    case platform::ReadFileStatus::kCannotOpen:
    case platform::ReadFileStatus::kReadFailed:
      return Fail(kErrOpenFile, m_pkgPath.string());
    case platform::ReadFileStatus::kTooLarge:
      return ReportDamaged();
    case platform::ReadFileStatus::kNoMemory:
      return Fail(kErrNoMemory);
  }
  switch (CheckPackage(AsBytes(m_file), m_info)) {
    case PackageCheck::kOk:
      if (!HasDistinctMembers(AsBytes(m_file), m_info)) return ReportDamaged();
      m_outputLeft = MaxExpandedSize(static_cast<int64_t>(m_file.size()));
      return true;
    case PackageCheck::kNotPackage:
      return ReportDamaged();
    case PackageCheck::kVersion:
      return Fail(kErrVersion,
                  std::to_string(m_info.majorVersion) + '.' + std::to_string(m_info.minorVersion));
  }
  return false;
}

Unpacker::Written Unpacker::WriteMember(OutputFolder& out, const std::filesystem::path& relative,
                                        const MemberView& member) {
  if (member.fileSize > m_outputLeft) {
    Fail(kErrNotPackage, ShownName(member.storedName));
    return Written::kFailed;
  }
  m_outputLeft -= member.fileSize;
  const auto fileSize = static_cast<size_t>(member.fileSize);
  std::span<const std::byte> content = member.data.first(fileSize);
  std::unique_ptr<std::byte[]> expanded;
  if (member.compressed) {
    // Expanded before the file is created, so running out of memory leaves nothing behind.
    expanded.reset(new (std::nothrow) std::byte[fileSize + 1]);
    if (!expanded) {
      Fail(kErrNoMemory);
      return Written::kFailed;
    }
    m_codec.Decode(member.data, {expanded.get(), fileSize});
    content = {expanded.get(), fileSize};
  }
  CreatedFile created;
  switch (out.CreateFile(relative, created)) {
    case OutputFolder::Result::kCreated:
      break;
    case OutputFolder::Result::kRefused:
      return Written::kRefused;
    case OutputFolder::Result::kFolderFailed:
    case OutputFolder::Result::kFileFailed:
      return Written::kFailed;
  }
  if (!WriteAll(created.file.Get(), content)) {
    created.Discard();
    Fail(kErrWriteFile, created.shown);
    return Written::kFailed;
  }
  return out.PlaceFile(created) == OutputFolder::Result::kCreated ? Written::kOk : Written::kFailed;
}

}  // namespace

bool UnpackAll(const std::filesystem::path& pkgPath, const std::filesystem::path& destFolder,
               bool skipRemoved) {
  Unpacker unpacker(kUnPackOperation, pkgPath);
  if (!unpacker.Load()) return false;

  // Layout 1.1 keeps its members under the folder named in its header.
  std::string base = destFolder.string();
  if (unpacker.Info().layout == Layout::k11 && !unpacker.Info().folderName.empty()) {
    const auto folder = platform::StoredNameToRelativePath(unpacker.Info().folderName);
    if (!folder) return unpacker.Fail(kErrPath, ShownName(unpacker.Info().folderName));
    base = (platform::HostPath(base) / *folder).string();
  }
  std::optional<OutputFolder> out = OutputFolder::Open(kUnPackOperation, base);
  if (!out) return false;

  bool allWritten = true;
  MemberWalk walk(unpacker.Bytes(), unpacker.Info());
  for (MemberView member;;) {
    const WalkStep step = walk.Next(member);
    if (step == WalkStep::kEnd) break;
    if (step == WalkStep::kDamaged) return unpacker.ReportDamaged();
    if (skipRemoved && member.removed) continue;
    const auto relative = platform::StoredNameToRelativePath(member.storedName);
    if (!relative) {
      out->RefuseName(ShownName(member.storedName));
      allWritten = false;
      continue;
    }
    const Unpacker::Written written = unpacker.WriteMember(*out, *relative, member);
    if (written == Unpacker::Written::kFailed) return false;
    if (written == Unpacker::Written::kRefused) allWritten = false;
  }
  return allWritten;
}

bool UnpackOne(const std::filesystem::path& pkgPath, std::string_view memberName,
               const std::filesystem::path& destFolder) {
  Unpacker unpacker(kUnPackFileOperation, pkgPath);
  if (!unpacker.Load()) return false;

  const auto noMemberWritten = [&] { return unpacker.Fail(kErrNoFile, memberName); };
  // Names inside the package are ANSI; one that cannot be said in ANSI matches nothing.
  const std::optional<std::string> wanted = platform::Utf8ToAnsi(memberName);
  if (!wanted) return noMemberWritten();
  MemberWalk walk(unpacker.Bytes(), unpacker.Info());
  for (MemberView member;;) {
    const WalkStep step = walk.Next(member);
    if (step == WalkStep::kEnd) break;
    if (step == WalkStep::kDamaged) {
      unpacker.ReportDamaged();
      return noMemberWritten();
    }
    if (!IsWantedMember(member, *wanted)) continue;
    const std::string_view leaf = platform::LastNameComponent(member.storedName);
    // Only the first match is tried: it lands flat in the destination.
    std::optional<OutputFolder> out = OutputFolder::Open(kUnPackFileOperation, destFolder.string());
    if (!out) return noMemberWritten();
    const auto relative = platform::StoredNameToRelativePath(leaf);
    if (!relative) {
      out->RefuseName(ShownName(member.storedName));
      return noMemberWritten();
    }
    if (unpacker.WriteMember(*out, *relative, member) == Unpacker::Written::kOk) return true;
    return State().lastError == kErrNoMemory ? false : noMemberWritten();
  }
  return noMemberWritten();
}

}  // namespace pkg
