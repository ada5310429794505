// Finding the file a request path names under the served folder (FOLDER/www). The path never
// leaves it: ".." and "." components, backslashes and NUL bytes are refused, and a symbolic link
// that leads outside is not followed.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/core/unique_fd.h"

namespace materialserver {

enum class FileLookup { kFound, kBadPath, kOutside, kMissing };

struct ServedFile {
  FileLookup result = FileLookup::kMissing;
  std::filesystem::path path;  // kFound: the real path of a regular file inside the folder
  platform::UniqueFd fd;       // kFound: that file, open for reading
};

// `requestPath` is the decoded path of the request ("/materials/a.pkg"). A folder is served by its
// "index.htm" or "index.html".
ServedFile FindServedFile(const std::filesystem::path& servedFolder, std::string_view requestPath);

// The content type for a file name by its extension ("application/octet-stream" when unknown).
const char* ContentTypeFor(const std::filesystem::path& path);

}  // namespace materialserver
