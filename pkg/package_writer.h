// Writing layout-1.2 packages: the header, one member after another, then the directory and the
// trailer. A member is written whole or not at all.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pkg/file_writes.h"
#include "pkg/package_format.h"
#include "pkg/posix_file.h"

namespace pkg {

class PackageWriter {
 public:
  ~PackageWriter();

  // Starts a new package for path. It is written to a new file beside path, which Finish renames
  // over path, so an old file of that name stays whole until the new package is. Returns null
  // when that file cannot be created or written, or when path is a folder.
  static std::unique_ptr<PackageWriter> Create(const std::string& path,
                                               FileWrites& writes = SystemFileWrites());

  enum class Reopen { kOk, kCannotOpen, kNotPackage, kOldLayout };
  // Opens an existing layout-1.2 package to append: its directory is taken over and new members go
  // after its end. version receives the header's numbers for kOldLayout. A package that is not
  // finished, or whose finishing fails, is cut back to its old length.
  static Reopen OpenExisting(const std::string& path, std::unique_ptr<PackageWriter>& writer,
                             int32_t& major, int32_t& minor,
                             FileWrites& writes = SystemFileWrites());

  enum class Added { kOk, kCannotOpen, kTooLarge, kNoMemory, kNoMemoryForStream, kWriteFailed };
  // Reads source whole and writes it as a member; on any failure the package is as it was.
  Added AddMember(const std::string& source, std::string_view storedName, std::string_view typeText,
                  bool storeUnchanged);

  // Writes the directory and the trailer, makes them durable and closes the file; a new package
  // then takes the place of its path. False when any of it fails: nothing is then left of a new
  // package, and a reopened one is back as it was.
  bool Finish();

  // Whether a member write failed (the package was cut back to its last whole member).
  bool HasWriteFailed() const { return m_writeFailed; }

  // The device and inode of the file being written, so a folder walk can leave it out.
  bool IsSameFile(dev_t device, ino_t inode) const;

 private:
  PackageWriter(UniqueFd file, int64_t end, FileWrites& writes)
      : m_file(std::move(file)), m_end(end), m_startSize(end), m_writes(writes) {}
  bool Append(std::span<const std::byte> bytes);
  void Abandon();  // removes a new package's file, cuts a reopened one back

  UniqueFd m_file;
  int64_t m_end;        // where the next member's header goes
  int64_t m_startSize;  // a reopened package's length before this writer
  FileWrites& m_writes;
  std::string m_partialPath;  // a new package's file until Finish renames it to m_path
  std::string m_path;
  std::vector<DirectoryEntry> m_entries;
  bool m_writeFailed = false;
};

// The operation name of member failures in log lines.
inline constexpr std::string_view kAddOperation = "addpkg";

// The member writer behind PKG_AddToPack: derives the stored name and type from sourcePath (a host
// path) and nameStart, records codes 2, 4, 6 or 10 and logs "addpkg:..." lines on failure.
bool AddPackageMember(PackageWriter& writer, const std::string& sourcePath, int32_t nameStart);

// The same with a stored name and type source chosen by the caller (the description file).
bool AddNamedMember(PackageWriter& writer, const std::string& sourcePath,
                    std::string_view storedName, std::string_view ansiTypeSource);

}  // namespace pkg
