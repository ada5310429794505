// The member writer and the package file it appends to.
#include "pkg/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "pkg/codec/lzhuf_codec.h"
#include "pkg/debug_log.h"
#include "pkg/error_codes.h"
#include "pkg/library_state.h"
#include "platform/core/host_path.h"
#include "platform/core/member_name.h"

namespace pkg {

namespace {

template <typename Record>
std::span<const std::byte> RecordBytes(const Record& record) {
  // Views a record's own memory as bytes, so it is written exactly as its struct lays it out.
  return {reinterpret_cast<const std::byte*>(&record), sizeof record};
}

// At most fieldSize - 1 bytes are copied, so the field's last byte keeps the zero of the
// value-initialized header, and longer text is cut.
void CopyField(char* field, size_t fieldSize, std::string_view text) {
  std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

}  // namespace

PackageWriter::~PackageWriter() {
  // Finish and Abandon both reset the file, so an open one means the package was never finished.
  if (m_file.IsOpen()) Abandon();
}

void PackageWriter::Abandon() {
  if (m_partialPath.empty()) {
    // A reopened package is cut back to m_startSize, which drops everything it gained since it was
    // opened.
    [[maybe_unused]] const int ignored = ftruncate(m_file.Get(), m_startSize);
  } else {
    // A new package only ever lived in its partial file, so the file at m_path is left untouched.
    unlink(m_partialPath.c_str());
  }
  m_file.Reset();
}

std::unique_ptr<PackageWriter> PackageWriter::Create(const std::string& path, FileWrites& writes) {
  struct stat info {};
  // A folder is refused before anything is created; a failing stat, as for a path that does not
  // exist yet, goes on.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  std::string partialPath;
  UniqueFd file = CreateFileBeside(path, partialPath);
  if (!file.IsOpen()) return nullptr;
  std::unique_ptr<PackageWriter> writer(new PackageWriter(std::move(file), 0, writes));
  // This is set before the first Append, so if that Append fails the destructor unlinks the
  // partial file.
  writer->m_partialPath = partialPath;
  writer->m_path = path;
  const PackageHeader header = MakePackageHeader();
  if (!writer->Append(RecordBytes(header))) return nullptr;  // the destructor removes the file
  return writer;
}

PackageWriter::Reopen PackageWriter::OpenExisting(const std::string& path,
                                                  std::unique_ptr<PackageWriter>& writer,
                                                  int32_t& major, int32_t& minor,
                                                  FileWrites& writes) {
  UniqueFd file(open(path.c_str(), O_RDWR | O_CLOEXEC));
  struct stat info {};
  if (!file.IsOpen() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Reopen::kCannotOpen;
  const int64_t size = info.st_size;
  PackageHeader header{};
  Trailer trailer{};
  // The length bounds are checked before any read, so a file that is too short is refused without
  // reading it.
  if (size < static_cast<int64_t>(kMinPackageSize) || size > kMaxPackageSize ||
      pread(file.Get(), &header, sizeof header, 0) != sizeof header || !HasPackageMagic(header))
    return Reopen::kNotPackage;
  // The version is handed back before the layout checks, so the caller has it for kOldLayout.
  major = header.majorVersion;
  minor = header.minorVersion;
  if (major == kMajorVersion && minor == kOldMinorVersion) return Reopen::kOldLayout;
  if (pread(file.Get(), &trailer, sizeof trailer, size - static_cast<int64_t>(sizeof trailer)) !=
          sizeof trailer ||
      !HasTrailerMagic(trailer))
    return Reopen::kNotPackage;
  // The old directory must lie inside the file; it is carried over whole into the new one.
  const int64_t count = std::max(trailer.entryCount, 0);
  const int64_t directoryBytes = count * static_cast<int64_t>(sizeof(DirectoryEntry));
  // Checking directoryOffset <= size first keeps the subtraction non-negative. Example: size 312
  // with offset 284 leaves 28 bytes, so count 1 (8 bytes) passes and count 1000 (8000 bytes) is
  // refused.
  if (trailer.directoryOffset < 0 || trailer.directoryOffset > size ||
      directoryBytes > size - trailer.directoryOffset)
    return Reopen::kNotPackage;
  std::vector<DirectoryEntry> entries(static_cast<size_t>(count));
  if (pread(file.Get(), entries.data(), static_cast<size_t>(directoryBytes),
            trailer.directoryOffset) != directoryBytes)
    return Reopen::kNotPackage;
  // The old length is both where new members go, after the old trailer, and what Abandon cuts back
  // to.
  writer.reset(new PackageWriter(std::move(file), size, writes));
  writer->m_entries = std::move(entries);
  return Reopen::kOk;
}

bool PackageWriter::Append(std::span<const std::byte> bytes) {
  // m_end moves only once every byte is in; after a failure, some bytes may lie past it.
  int64_t at = m_end;
  while (!bytes.empty()) {
    const ssize_t put = m_writes.WriteAt(m_file.Get(), bytes, at);
    // Interrupted writes are retried; a zero-byte write fails like an error, so the loop cannot
    // spin.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  m_end = at;
  return true;
}

PackageWriter::Added PackageWriter::AddMember(const std::string& source,
                                              std::string_view storedName,
                                              std::string_view typeText, bool storeUnchanged) {
  std::string content;
  switch (platform::ReadWholeFile(platform::HostPath(source), static_cast<size_t>(kMaxPackageSize),
                                  content)) {
    case platform::ReadFileStatus::kOk:
      break;
    case platform::ReadFileStatus::kMissing:
    case platform::ReadFileStatus::kCannotOpen:
    case platform::ReadFileStatus::kReadFailed:
      return Added::kCannotOpen;
    case platform::ReadFileStatus::kTooLarge:
      return Added::kTooLarge;
    case platform::ReadFileStatus::kNoMemory:
      return Added::kNoMemory;
  }
  MemberHeader header{};
  CopyField(header.storedName, sizeof header.storedName, storedName);
  CopyField(header.typeText, sizeof header.typeText, typeText);
  header.fileSize = static_cast<int32_t>(content.size());
  std::span<const std::byte> data = AsBytes(content);
  std::unique_ptr<std::byte[]> stream;
  if (!storeUnchanged) {
    const size_t capacity = LzhufCodec::MaxEncodedSize(content.size());
    stream.reset(new (std::nothrow) std::byte[capacity]);
    if (!stream) return Added::kNoMemoryForStream;
    LzhufCodec codec;
    // A symbol whose code would need more than 16 bits cannot be sent: such a file is stored.
    if (const std::optional<size_t> encoded = codec.Encode(data, {stream.get(), capacity})) {
      // Only a successful Encode sets the flag and swaps data for the stream; otherwise the raw
      // content is stored.
      header.compressed = 1;
      data = {stream.get(), *encoded};
    }
  }
  header.storedSize = static_cast<int32_t>(data.size());
  const int64_t start = m_end;
  // This is checked before any write: the header and data must end within kMaxPackageSize, or
  // nothing is written.
  if (start + static_cast<int64_t>(sizeof header) + static_cast<int64_t>(data.size()) >
      kMaxPackageSize)
    return Added::kTooLarge;
  if (!Append(RecordBytes(header)) || !Append(data)) {
    // Leave the package as it was before this member.
    [[maybe_unused]] const int ignored = ftruncate(m_file.Get(), start);
    // Rewinding m_end lets the next member reuse the space that was cut off.
    m_end = start;
    m_writeFailed = true;
    return Added::kWriteFailed;
  }
  // Only a member written whole gets a directory entry, which holds its header's offset.
  m_entries.push_back(DirectoryEntry{static_cast<int32_t>(start), 0, {}});
  return Added::kOk;
}

bool PackageWriter::Finish() {
  const int64_t directoryOffset = m_end;
  // The directory and trailer go out in one Append, with the directory at m_end, right after the
  // last member.
  std::vector<std::byte> tail(m_entries.size() * sizeof(DirectoryEntry) + sizeof(Trailer));
  if (!m_entries.empty())
    std::memcpy(tail.data(), m_entries.data(), m_entries.size() * sizeof(DirectoryEntry));
  const Trailer trailer =
      MakeTrailer(static_cast<int32_t>(directoryOffset), static_cast<int32_t>(m_entries.size()));
  std::memcpy(tail.data() + m_entries.size() * sizeof(DirectoryEntry), &trailer, sizeof trailer);
  m_entries.clear();
  // Each step runs only if the earlier ones succeeded; only a new package is renamed, because a
  // reopened one was written in place.
  const bool written = directoryOffset + static_cast<int64_t>(tail.size()) <= kMaxPackageSize &&
                       Append(tail) && m_writes.Sync(m_file.Get()) == 0 &&
                       (m_partialPath.empty() || m_writes.Rename(m_partialPath, m_path) == 0);
  if (!written) {
    Abandon();
    return false;
  }
  m_file.Reset();
  return true;
}

bool PackageWriter::IsSameFile(dev_t device, ino_t inode) const {
  struct stat info {};
  // Compares the open descriptor's device and inode; false when fstat fails.
  return fstat(m_file.Get(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

bool AddNamedMember(PackageWriter& writer, const std::string& sourcePath,
                    std::string_view storedName, std::string_view ansiTypeSource) {
  // The name length is checked before the source is read, so an overlong name records code 6
  // without any read.
  if (storedName.size() > kMaxNameLength) return Fail(kAddOperation, kErrPath, sourcePath);
  switch (writer.AddMember(sourcePath, storedName, TypeTextFor(ansiTypeSource),
                           IsStoredUnchanged(ansiTypeSource))) {
    case PackageWriter::Added::kOk:
      return true;
    case PackageWriter::Added::kCannotOpen:
      return Fail(kAddOperation, kErrOpenFile, sourcePath);
    case PackageWriter::Added::kTooLarge:
    // A source over the size limit is reported as code 4, like a memory failure.
    case PackageWriter::Added::kNoMemory:
      return Fail("addpkg:1 ", kErrNoMemory);
    case PackageWriter::Added::kNoMemoryForStream:
      return Fail("addpkg:2 ", kErrNoMemory);
    case PackageWriter::Added::kWriteFailed:
      return Fail(kAddOperation, kErrWriteFile, sourcePath);
  }
  return false;
}

bool AddPackageMember(PackageWriter& writer, const std::string& sourcePath, int32_t nameStart) {
  // Name starts count bytes of the ANSI form; a path that has none cannot be named in a package.
  const std::optional<std::string> ansiPath =
      platform::HostPathToAnsi(platform::HostPath(sourcePath));
  if (!ansiPath) return Fail(kAddOperation, kErrPath, sourcePath);
  // The ANSI path gives both the stored name, from nameStart on, and the type.
  return AddNamedMember(writer, sourcePath, StoredNameFor(*ansiPath, nameStart), *ansiPath);
}

}  // namespace pkg
