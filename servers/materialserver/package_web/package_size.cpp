// Sizing a package through the package library's own reader: the same checks the unpackers make,
// so a package that passes here unpacks to at most what this says.
#include "servers/materialserver/package_web/package_size.h"

#include "common/description_file.h"
#include "pkg/error_codes.h"
#include "pkg/package_format.h"
#include "pkg/package_reader.h"
#include "platform/core/file_io.h"

namespace materialserver {
namespace {

// The whole package; nullopt with the library's code for why it cannot be read.
std::optional<std::string> ReadPackage(const std::filesystem::path& package, int32_t& code) {
  std::string bytes;
  switch (platform::ReadWholeFile(package, static_cast<size_t>(pkg::kMaxPackageSize), bytes)) {
    case platform::ReadFileStatus::kOk:
      return bytes;
    case platform::ReadFileStatus::kMissing:
    case platform::ReadFileStatus::kCannotOpen:
    case platform::ReadFileStatus::kReadFailed:
      code = pkg::kErrOpenFile;
      break;
    case platform::ReadFileStatus::kTooLarge:
      code = pkg::kErrNotPackage;
      break;
    case platform::ReadFileStatus::kNoMemory:
      code = pkg::kErrNoMemory;
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> UnpackedBytes(const std::filesystem::path& package, std::string& message) {
  int32_t code = pkg::kErrNone;
  if (const std::optional<std::string> bytes = ReadPackage(package, code)) {
    int64_t expanded = 0;
    switch (pkg::ExpandedSize(platform::AsBytes(*bytes), true, expanded)) {
      case pkg::PackageCheck::kOk:
        return static_cast<uint64_t>(expanded);
      case pkg::PackageCheck::kNotPackage:
        code = pkg::kErrNotPackage;
        break;
      case pkg::PackageCheck::kVersion:
        code = pkg::kErrVersion;
        break;
    }
  }
  message = pkg::ErrorMessage(code);
  return std::nullopt;
}

std::optional<uint64_t> DescriptionBytes(const std::filesystem::path& package) {
  int32_t code = pkg::kErrNone;
  const std::optional<std::string> bytes = ReadPackage(package, code);
  if (!bytes) return std::nullopt;
  const std::optional<int64_t> size =
      pkg::WantedMemberSize(platform::AsBytes(*bytes), common::kDescriptionFileName);
  if (!size) return std::nullopt;
  return static_cast<uint64_t>(*size);
}

}  // namespace materialserver
