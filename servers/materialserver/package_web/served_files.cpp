// Path containment for the served folder.
#include "servers/materialserver/package_web/served_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <utility>

namespace materialserver {
namespace {

namespace fs = std::filesystem;

// Opens `relative` below the folder `rootFd` the way the kernel resolves it, links included, but
// never above the folder: a link or component that would leave it fails with EXDEV. -1 with errno
// set otherwise.
int OpenBeneath(int rootFd, const std::string& relative) {
  open_how how{};
  // Non-blocking: a FIFO or device placed in the folder cannot hold a worker in open().
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(
      ::syscall(SYS_openat2, rootFd, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
}

FileLookup LookupFailure(int error) {
  return error == EXDEV ? FileLookup::kOutside : FileLookup::kMissing;
}

// The real path of an open file, as the kernel reached it.
std::optional<fs::path> RealPathOf(int fd) {
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return std::nullopt;
  return fs::path(std::string(link, static_cast<size_t>(length)));
}

}  // namespace

ServedFile FindServedFile(const fs::path& servedFolder, std::string_view requestPath) {
  if (!requestPath.starts_with('/') || requestPath.find('\\') != std::string_view::npos ||
      requestPath.find('\0') != std::string_view::npos) {
    return {FileLookup::kBadPath, {}, {}};
  }
  std::string relative;
  for (size_t start = 1; start <= requestPath.size();) {
    const size_t slash = std::min(requestPath.find('/', start), requestPath.size());
    const std::string_view part = requestPath.substr(start, slash - start);
    if (part == "." || part == "..") return {FileLookup::kBadPath, {}, {}};
    if (!part.empty()) {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    start = slash + 1;
  }
  const platform::UniqueFd root(::open(servedFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.IsOpen()) return {FileLookup::kMissing, {}, {}};
  platform::UniqueFd file(OpenBeneath(root.Get(), relative));
  if (!file.IsOpen()) return {LookupFailure(errno), {}, {}};
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return {FileLookup::kMissing, {}, {}};
  if (S_ISDIR(info.st_mode)) {
    // The index is looked up from the top again, so a link in it is held to the folder too.
    const std::string folder = relative.empty() ? relative : relative + '/';
    file.Reset();
    for (const char* name : {"index.htm", "index.html"}) {
      file.Reset(OpenBeneath(root.Get(), folder + name));
      if (file.IsOpen() && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode)) break;
      if (!file.IsOpen() && errno == EXDEV) return {FileLookup::kOutside, {}, {}};
      file.Reset();
    }
    if (!file.IsOpen()) return {FileLookup::kMissing, {}, {}};
  }
  if (!S_ISREG(info.st_mode)) return {FileLookup::kMissing, {}, {}};
  std::optional<fs::path> real = RealPathOf(file.Get());
  if (!real) return {FileLookup::kMissing, {}, {}};
  return {FileLookup::kFound, std::move(*real), std::move(file)};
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
