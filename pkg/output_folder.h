// The destination of unpacked members. Members are created below the destination folder only,
// folder by folder relative to an open descriptor, and never through a symbolic link that stands
// under the destination; the destination itself is the caller's and may be a link. A member is
// written to a new file and renamed over the old entry, so an existing file is never opened for
// writing: a hard link planted there is replaced, and the file it shares data with stays as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pkg/posix_file.h"

namespace pkg {

// Creates every missing level of folder ('/' separators; the root is never created). A level that
// exists as a file or folder is passed over. Failure records code 7 and logs "%s(%s)" with folder.
bool MakeDirs(const std::string& folder);

// A member file being written under a temporary name in the folder that will hold it. Dropped
// without OutputFolder::PlaceFile, it removes its temporary file.
struct CreatedFile {
  CreatedFile() = default;
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;
  ~CreatedFile() { Discard(); }
  void Discard();  // removes the temporary file

  UniqueFd file;
  UniqueFd parent;
  std::string tempName;  // in parent; empty once placed or discarded
  std::string leaf;      // the member's own name in parent
  std::string shown;     // the member's path for log lines
};

class OutputFolder {
 public:
  enum class Result {
    kCreated,
    kRefused,       // a symbolic link in the way: code 6, logged, nothing written
    kFolderFailed,  // a folder could not be made: code 7, logged
    kFileFailed,    // the file could not be created: code 2, logged
  };

  // Makes the folder (MakeDirs) and opens it; opName tags the log lines ("PKG_UnPack").
  // An empty folder records code 6 ("Check" refuses a path without a folder part).
  static std::optional<OutputFolder> Open(std::string_view opName, const std::string& folder);

  // Makes the folders of relative (a path below the folder, no ".." left) and creates a new,
  // empty temporary file beside where it goes.
  Result CreateFile(const std::filesystem::path& relative, CreatedFile& created);

  // Renames the written file over its own name, replacing any file or link that stands there.
  // A folder in the way fails with code 2, logged, and the temporary file is removed.
  Result PlaceFile(CreatedFile& created) const;

  // Records code 6 and logs a member refused for its name.
  void RefuseName(std::string_view shownName) const;

  const std::string& Path() const { return m_folder; }

 private:
  OutputFolder(std::string_view opName, std::string folder, UniqueFd fd)
      : m_opName(opName), m_folder(std::move(folder)), m_fd(std::move(fd)) {}

  std::string_view m_opName;  // one of the operation names, which live as long as the library
  std::string m_folder;
  UniqueFd m_fd;
  unsigned m_tempSerial = 0;  // numbers the temporary files of this destination
};

}  // namespace pkg
