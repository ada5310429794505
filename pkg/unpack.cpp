// Unpacking: the package is checked, then its members are written one at a time below the
// destination, each streamed from the package file to its own file. Memory holds the records
// being read, one piece of member data and the decoder, whatever the package's size.
#include "pkg/unpack.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "pkg/codec/lzhuf_codec.h"
#include "pkg/debug_log.h"
#include "pkg/error_codes.h"
#include "pkg/library_state.h"
#include "pkg/output_folder.h"
#include "pkg/package_file.h"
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

constexpr size_t kPieceBytes = LzhufCodec::kDecodePiece;

// A member's stored bytes, read from the package file a piece at a time.
class MemberData final : public LzhufSource {
 public:
  MemberData(const PackageFile& file, const MemberView& member, std::span<std::byte> buffer)
      : m_file(file), m_offset(member.dataOffset), m_left(member.storedSize), m_buffer(buffer) {}

  std::span<const std::byte> Next() override {
    const auto length = static_cast<size_t>(std::min<int64_t>(m_left, m_buffer.size()));
    if (length == 0 || !m_file.ReadDirect(m_offset, m_buffer.first(length))) {
      m_failed = length != 0;
      m_left = 0;
      return {};
    }
    m_offset += static_cast<int64_t>(length);
    m_left -= static_cast<int64_t>(length);
    return m_buffer.first(length);
  }
  bool Failed() const { return m_failed; }

 private:
  const PackageFile& m_file;
  int64_t m_offset;
  int64_t m_left;
  std::span<std::byte> m_buffer;
  bool m_failed = false;
};

// Writes a member's bytes to its file as they come; stops once its data could not be read.
class FileSink final : public LzhufSink {
 public:
  FileSink(int fd, const MemberData& data) : m_fd(fd), m_data(data) {}
  bool Put(std::span<const std::byte> bytes) override {
    return !m_data.Failed() && WriteAll(m_fd, bytes);
  }

 private:
  int m_fd;
  const MemberData& m_data;
};

// One unpacking call: the operation's name for log lines, the package file and the decoder,
// which every compressed member of the call reuses.
class Unpacker {
 public:
  Unpacker(std::string_view opName, const std::filesystem::path& pkgPath)
      : m_opName(opName), m_pkgPath(pkgPath) {}

  // Opens and checks the package; on failure records the code and logs it.
  bool Load();

  const PackageInfo& Info() const { return m_info; }
  const PackageBytes& Bytes() const { return m_file; }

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
  // Copies a member's data to its file, expanding a compressed one; records the code on failure.
  bool Copy(const MemberView& member, const CreatedFile& created);

  PackageFile m_file;
  PackageInfo m_info;
  LzhufCodec m_codec;
  std::array<std::byte, kPieceBytes> m_piece{};  // member data on its way to the file
  // What is left to write in this call. Members that do not overlap cannot together expand
  // beyond what the whole package could, so this never trips once overlaps are refused; it is
  // the cheap guard that keeps one unpack bounded whatever the directory says.
  int64_t m_outputLeft = 0;
};

bool Unpacker::Load() {
  switch (m_file.OpenFile(m_pkgPath)) {
    case PackageFile::Open::kOk:
      break;
    case PackageFile::Open::kCannotOpen:
      return Fail(kErrOpenFile, m_pkgPath.string());
    case PackageFile::Open::kTooLarge:
      return ReportDamaged();
  }
  switch (CheckPackage(m_file, m_info)) {
    case PackageCheck::kOk:
      if (!HasDistinctMembers(m_file, m_info)) return ReportDamaged();
      m_outputLeft = MaxExpandedSize(m_file.Size());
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
  if (!Copy(member, created)) {
    created.Discard();
    return Written::kFailed;
  }
  return out.PlaceFile(created) == OutputFolder::Result::kCreated ? Written::kOk : Written::kFailed;
}

bool Unpacker::Copy(const MemberView& member, const CreatedFile& created) {
  MemberData data(m_file, member, m_piece);
  FileSink sink(created.file.Get(), data);
  bool written = true;
  if (member.compressed) {
    written = m_codec.Decode(data, static_cast<uint64_t>(member.fileSize), sink).has_value();
  } else {
    // A stored member is the first fileSize bytes of its data.
    for (int64_t left = member.fileSize; left > 0 && written;) {
      std::span<const std::byte> piece = data.Next();
      if (piece.empty()) break;
      piece = piece.first(static_cast<size_t>(std::min<int64_t>(left, piece.size())));
      written = sink.Put(piece);
      left -= static_cast<int64_t>(piece.size());
    }
  }
  // The package's bytes were checked to be there: failing to read them now means the file
  // changed or the disk failed under us.
  if (data.Failed()) return Fail(kErrReadFile, m_pkgPath.string());
  if (!written) return Fail(kErrWriteFile, created.shown);
  return true;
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
