// Writing layout-1.2 packages: the header, one member after another, then the directory and the
// trailer. A member is written whole or not at all.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pkg/package_format.h"
#include "pkg/posix_file.h"

namespace pkg {

class PackageWriter {
 public:
  // Creates (or replaces) path and writes the package header. Returns null when the file cannot
  // be created or written; nothing is left behind for a new file that could not be written.
  static std::unique_ptr<PackageWriter> Create(const std::string& path);

  // Writes a package into an open, empty file (the caller names and places it).
  static std::unique_ptr<PackageWriter> CreateInto(UniqueFd file);

  enum class Reopen { kOk, kCannotOpen, kNotPackage, kOldLayout };
  // Opens an existing layout-1.2 package to append: its directory is taken over and new members go
  // after its end. version receives the header's numbers for kOldLayout.
  static Reopen OpenExisting(const std::string& path, std::unique_ptr<PackageWriter>& writer,
                             int32_t& major, int32_t& minor);

  enum class Added { kOk, kCannotOpen, kTooLarge, kNoMemory, kNoMemoryForStream, kWriteFailed };
  // Reads source whole and writes it as a member; on any failure the package is as it was.
  Added AddMember(const std::string& source, std::string_view storedName, std::string_view typeText,
                  bool storeUnchanged);

  // Writes the directory and the trailer and closes the file.
  bool Finish();

  // Whether a member write failed (the package was cut back to its last whole member).
  bool HasWriteFailed() const { return m_writeFailed; }

  // The device and inode of the file being written, so a folder walk can leave it out.
  bool IsSameFile(dev_t device, ino_t inode) const;

 private:
  explicit PackageWriter(UniqueFd file, int64_t end) : m_file(std::move(file)), m_end(end) {}
  bool Append(std::span<const std::byte> bytes);

  UniqueFd m_file;
  int64_t m_end;  // where the next member's header goes
  std::vector<DirectoryEntry> m_entries;
  bool m_writeFailed = false;
};

// The member writer behind PKG_AddToPack: derives the stored name and type from sourcePath (a host
// path) and nameStart, records codes 8, 2, 4, 6 or 10 and logs "addpkg:..." lines on failure.
bool AddPackageMember(PackageWriter* writer, const char* sourcePath, int32_t nameStart);

// The same with a stored name and type source chosen by the caller (the description file).
bool AddNamedMember(PackageWriter& writer, const std::string& sourcePath,
                    std::string_view storedName, std::string_view ansiTypeSource);

}  // namespace pkg
