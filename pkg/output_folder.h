// The destination of unpacked members. Members are created below the destination folder only,
// folder by folder relative to an open descriptor, and never through a symbolic link that stands
// under the destination; the destination itself is the caller's and may be a link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pkg/posix_file.h"

namespace pkg {

// Creates every missing level of folder ('/' separators; the root is never created). A level that
// exists as a file or folder is passed over. Failure records code 7 and logs "%s(%s)" with folder.
bool MakeDirs(const std::string& folder);

// A member file just created, with the folder that holds it, so a failed write can be undone.
struct CreatedFile {
  UniqueFd file;
  UniqueFd parent;
  std::string leaf;
  void Discard();  // removes the file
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
  static std::optional<OutputFolder> Open(const char* opName, const std::string& folder);

  // Creates relative (a path below the folder, no ".." left) for writing, making its folders and
  // replacing an existing file.
  Result CreateFile(const std::filesystem::path& relative, CreatedFile& created);

  // Records code 6 and logs a member refused for its name.
  void RefuseName(std::string_view shownName) const;

  const std::string& Path() const { return m_folder; }

 private:
  OutputFolder(const char* opName, std::string folder, UniqueFd fd)
      : m_opName(opName), m_folder(std::move(folder)), m_fd(std::move(fd)) {}

  const char* m_opName;
  std::string m_folder;
  UniqueFd m_fd;
};

}  // namespace pkg
