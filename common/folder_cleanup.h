// Removing temporary folders and their contents. Deletion failures are silent: what cannot be
// removed stays in place. Removal never follows a symbolic link: a link inside the tree is removed
// as a link, and the tree behind it (which may lie anywhere) is left alone.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace common {

// Removes everything inside `folder` that can be removed. When the folder held nothing at all it
// is removed itself. Returns false when the folder cannot be listed (missing, not a folder, a
// symbolic link, no permission, the host root "/"); true otherwise, even when some entries stayed.
bool DeleteFolderContents(const std::filesystem::path& folder);

// Removes `folder` with everything in it. Returns true when the folder is gone at the end; false
// for an empty path, a folder that cannot be listed, or one that could not be fully removed (what
// could be deleted is gone).
bool DeleteFolderTree(const std::filesystem::path& folder);

// Removes every entry inside `folder` (hidden ones too) and keeps the folder itself. An empty path
// or a folder that cannot be listed does nothing.
void ClearFolder(const std::filesystem::path& folder);

// ClearFolder, leaving the entries of `folder` whose names are in `spared` (and what they hold).
void ClearFolderSparing(const std::filesystem::path& folder, const std::set<std::string>& spared);

}  // namespace common
