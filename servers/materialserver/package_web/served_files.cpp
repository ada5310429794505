// Path containment for the served folder.
#include "servers/materialserver/package_web/served_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace materialserver {
namespace {

namespace fs = std::filesystem;

bool IsInside(const fs::path& root, const fs::path& candidate) {
  const auto [rootEnd, candidateAt] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}

}  // namespace

ServedFile FindServedFile(const fs::path& servedFolder, std::string_view requestPath) {
  if (!requestPath.starts_with('/') || requestPath.find('\\') != std::string_view::npos ||
      requestPath.find('\0') != std::string_view::npos) {
    return {FileLookup::kBadPath, {}};
  }
  fs::path relative;
  for (size_t start = 1; start <= requestPath.size();) {
    const size_t slash = std::min(requestPath.find('/', start), requestPath.size());
    const std::string_view part = requestPath.substr(start, slash - start);
    if (part == "." || part == "..") return {FileLookup::kBadPath, {}};
    if (!part.empty()) relative /= fs::path(std::string(part));
    start = slash + 1;
  }
  std::error_code error;
  const fs::path root = fs::canonical(servedFolder, error);
  if (error) return {FileLookup::kMissing, {}};
  // canonical() resolves every link, so a link that points outside shows as a path outside.
  fs::path real = fs::canonical(root / relative, error);
  if (error) return {FileLookup::kMissing, {}};
  if (!IsInside(root, real)) return {FileLookup::kOutside, {}};
  if (fs::is_directory(real, error)) {
    fs::path index;
    for (const char* name : {"index.htm", "index.html"}) {
      const fs::path candidate = fs::canonical(real / name, error);
      if (!error && fs::is_regular_file(candidate, error)) {
        index = candidate;
        break;
      }
    }
    if (index.empty()) return {FileLookup::kMissing, {}};
    if (!IsInside(root, index)) return {FileLookup::kOutside, {}};
    real = index;
  }
  if (!fs::is_regular_file(real, error)) return {FileLookup::kMissing, {}};
  return {FileLookup::kFound, real};
}

const char* ContentTypeFor(const fs::path& path) {
  static constexpr std::array<std::pair<const char*, const char*>, 14> kTypes{{
      {".htm", "text/html"},
      {".html", "text/html"},
      {".txt", "text/plain"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".pkg", "application/x-qelda-package"},
      {".med", "application/x-qelda-material-set"},
  }};
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  for (const auto& [known, type] : kTypes)
    if (extension == known) return type;
  return "application/octet-stream";
}

}  // namespace materialserver
