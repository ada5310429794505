// A package read from its file piece by piece, so that reading it costs the same small memory
// whatever its size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "pkg/package_reader.h"
#include "platform/core/unique_fd.h"

namespace pkg {

class PackageFile final : public PackageBytes {
 public:
  enum class Open { kOk, kCannotOpen, kTooLarge };
  // Opens a regular file (a named pipe or a folder is kCannotOpen) of at most kMaxPackageSize
  // bytes. The size is taken once: a file that shrinks later gives read failures.
  Open OpenFile(const std::filesystem::path& path);

  int64_t Size() const override { return m_size; }
  // Small records come through a cached block, so a walk over the directory reads it in blocks.
  bool Read(int64_t offset, std::span<std::byte> out) const override;
  // Reads straight into out, past the cache: for member data.
  bool ReadDirect(int64_t offset, std::span<std::byte> out) const;

 private:
  platform::UniqueFd m_fd;
  int64_t m_size = 0;
  static constexpr size_t kBlockSize = 8192;
  mutable std::array<std::byte, kBlockSize> m_block{};
  mutable int64_t m_blockOffset = -1;  // where m_block starts in the file; -1: nothing cached
  mutable size_t m_blockLength = 0;
};

}  // namespace pkg
