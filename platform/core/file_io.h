// Reading a whole file with a size cap, and writing all of a buffer to a descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class ReadFileStatus {
  kOk,
  kMissing,     // nothing at the path (ENOENT)
  kCannotOpen,  // there, but not a readable regular file
  kTooLarge,    // longer than the cap
  kNoMemory,
  kReadFailed,  // a read error, or the file shrank while read
};

// Reads the regular file at path whole into out (replacing its contents). A file longer than
// maxBytes gives kTooLarge before anything is allocated for it; a file that grows past maxBytes
// while read gives kTooLarge too. On failure out is empty. Never blocks on a named pipe: it is not
// a regular file, and is refused.
ReadFileStatus ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& out);

// write(2) or a stand-in for it: bytes written, or -1 with errno set.
using WriteCall = std::function<ssize_t(int fd, std::span<const std::byte> bytes)>;

// Writes all of bytes at the descriptor's position: short writes continue where they stopped,
// and a write interrupted by a signal (EINTR) is retried. False when a write fails or writes
// nothing; errno then tells why (EIO for a write that wrote nothing without an error).
bool WriteAll(int fd, std::span<const std::byte> bytes);
bool WriteAll(int fd, std::span<const std::byte> bytes, const WriteCall& write);
bool WriteAll(int fd, std::string_view bytes);

inline std::span<const std::byte> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

}  // namespace platform
