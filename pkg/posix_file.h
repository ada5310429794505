// File writes of the library that go through its write seam: whole writes, and replacing a
// file by renaming a new one over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pkg/file_writes.h"
#include "platform/core/file_io.h"
#include "platform/core/unique_fd.h"

namespace pkg {

using platform::AsBytes;
using platform::UniqueFd;

// Writes all of bytes at the descriptor's position through writes, retrying short and
// interrupted writes.
bool WriteAll(int fd, std::span<const std::byte> bytes, FileWrites& writes = SystemFileWrites());

// Creates a new, empty file beside path (same folder, a name of its own) for writing; sets
// tempPath. The file is made with O_EXCL, so nothing that stands in the folder is ever opened.
UniqueFd CreateFileBeside(const std::string& path, std::string& tempPath);

// Replaces the file at path with bytes: they go to a new file beside it, which is then renamed
// over path. A link standing at path is replaced rather than written through, and a failure
// leaves the old file as it was and no new file behind.
bool ReplaceFile(const std::string& path, std::span<const std::byte> bytes,
                 FileWrites& writes = SystemFileWrites());

}  // namespace pkg
