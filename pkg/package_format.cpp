// Package records and the naming rules of members.
#include "pkg/package_format.h"

#include <algorithm>
#include <cstring>

#include "platform/core/member_name.h"

namespace pkg {

namespace {

constexpr std::string_view kUnchangedTypes = "TIF GIF JPG JPEG MP3 SWF";
constexpr size_t kExtensionLimit = 10;  // an extension with its '.' must be shorter than this

// The text from the last '.' of the path on, '.' included; nullopt without a '.'. A byte search is
// safe here: no code page uses 0x2E inside a longer character.
std::optional<std::string_view> ExtensionOf(std::string_view ansiPath) {
  const size_t dot = ansiPath.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return ansiPath.substr(dot);
}

}  // namespace

PackageHeader MakePackageHeader() {
  PackageHeader header{};
  std::memcpy(header.magic, "PKG", 4);
  header.majorVersion = kMajorVersion;
  header.minorVersion = kMinorVersion;
  return header;
}

Trailer MakeTrailer(int32_t directoryOffset, int32_t entryCount) {
  Trailer trailer{};
  trailer.directoryOffset = directoryOffset;
  trailer.entryCount = entryCount;
  std::memcpy(trailer.magic, kTrailerMagic, sizeof trailer.magic);
  return trailer;
}

bool HasPackageMagic(const PackageHeader& header) {
  return std::memcmp(header.magic, "PKG", 4) == 0;
}

bool HasTrailerMagic(const Trailer& trailer) {
  return std::memcmp(trailer.magic, kTrailerMagic, sizeof trailer.magic) == 0;
}

std::string_view FieldText(const char* field, size_t fieldSize) {
  const void* zero = std::memchr(field, 0, fieldSize);
  return {field, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - field)
                                 : fieldSize};
}

std::string TypeTextFor(std::string_view ansiPath) {
  const std::optional<std::string_view> extension = ExtensionOf(ansiPath);
  if (!extension) return "Unknown";
  // A longer extension is cut to fit the field; no reader uses the type text.
  return platform::UpperCaseAsciiLetters(
      platform::CutAtCharacter(extension->substr(1), kTypeFieldSize - 1));
}

bool IsStoredUnchanged(std::string_view ansiPath) {
  const std::optional<std::string_view> extension = ExtensionOf(ansiPath);
  if (!extension || extension->size() >= kExtensionLimit) return false;
  return kUnchangedTypes.find(platform::UpperCaseAsciiLetters(extension->substr(1))) !=
         std::string_view::npos;
}

std::string StoredNameFor(std::string_view ansiPath, int32_t nameStart) {
  if (nameStart < 0) {
    const size_t slash = platform::FindLastSeparator(ansiPath);
    return slash == std::string_view::npos ? std::string() : std::string(ansiPath.substr(slash));
  }
  const auto start = static_cast<size_t>(nameStart);
  return start <= ansiPath.size() ? std::string(ansiPath.substr(start)) : std::string();
}

int64_t MaxExpandedSize(int64_t storedSize) {
  constexpr int64_t kSizeFieldBytes = 4;
  constexpr int64_t kBytesPerCodeByte = 8 * 60 / 10;
  constexpr int64_t kSlack = 64;
  return std::max<int64_t>(storedSize - kSizeFieldBytes, 0) * kBytesPerCodeByte + kSlack;
}

}  // namespace pkg
