// Splitting web view paths and finding members without leaving the unpacked files.
#include "servers/materialserver/package_web/view_paths.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/core/ascii_case.h"
#include "servers/materialserver/package_web/served_files.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;

// The path's components; nullopt when one of them is "." or "..", or the path holds a backslash
// or a NUL byte. Empty components (doubled slashes) are dropped.
std::optional<std::vector<std::string>> SplitComponents(std::string_view path) {
  // Both bytes are refused before splitting, so a component such as "a\..\b", which is not itself
  // "..", never gets past the "." and ".." test below.
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string> parts;
  // The loop runs while start is at most size so that the text after the last slash is read. When
  // no slash is left, find returns npos and min clamps it to size. For "/a//b" the parts are "",
  // "a", "", "b", and only "a" and "b" are kept. A trailing slash ends in one empty part, which is
  // dropped.
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    // A "." or ".." anywhere refuses the whole path instead of being resolved, so no component can
    // climb above where the walk started.
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

// The name must be strictly longer than ".pkg", so a bare ".pkg" is not a package. Only ASCII
// letters are compared without case, so "A.PKG" matches.
bool EndsWithPackageExtension(std::string_view name) {
  constexpr std::string_view kExtension = ".pkg";
  return name.size() > kExtension.size() &&
         platform::EqualsIgnoringAsciiCase(name.substr(name.size() - kExtension.size()),
                                           kExtension);
}

enum class Kind { kMissing, kFile, kFolder, kLink, kOther };

Kind KindOf(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow a link, so a link reports kLink whatever it points to. Any
  // error counts as kMissing.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return Kind::kMissing;
  if (fs::is_symlink(status)) return Kind::kLink;
  if (fs::is_directory(status)) return Kind::kFolder;
  if (fs::is_regular_file(status)) return Kind::kFile;
  return Kind::kOther;
}

// `name` in `folder` as written, else matched without case; empty when neither exists.
std::string ExistingName(const fs::path& folder, const std::string& name) {
  // The exact name wins if anything exists under it, a link included. The folder is scanned only
  // when that name is absent.
  if (KindOf(folder / name) != Kind::kMissing) return name;
  std::optional<std::string> found;
  std::error_code error;
  // The error_code overloads end the scan quietly on an unreadable folder or a failed step,
  // keeping whatever was matched so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    // Of several names equal without case, the smallest by byte comparison wins, so "A.htm" is
    // chosen over "a.htm" whatever order the folder lists them in.
    if (platform::EqualsIgnoringAsciiCase(candidate, name) && (!found || candidate < *found))
      found = candidate;
  }
  return found.value_or(std::string());
}

}  // namespace

ViewPathResult SplitViewPath(const fs::path& servedFolder, std::string_view viewPath,
                             ViewTarget& target) {
  if (!viewPath.starts_with('/')) return ViewPathResult::kBadPath;
  const std::optional<std::vector<std::string>> parts = SplitComponents(viewPath);
  if (!parts) return ViewPathResult::kBadPath;
  std::string packagePath;
  // Components are appended one by one to packagePath. For "/materials/a.pkg/sub/a.htm",
  // "materials" is skipped; at "a.pkg" the lookup gets "/materials/a.pkg", and on success the
  // member becomes "/sub/a.htm".
  for (size_t i = 0; i < parts->size(); ++i) {
    packagePath += '/' + (*parts)[i];
    if (!EndsWithPackageExtension((*parts)[i])) continue;
    const ServedFile served = FindServedFile(servedFolder, packagePath);
    // An outside or bad result ends the split at once; later components are not tried.
    if (served.result == FileLookup::kOutside) return ViewPathResult::kOutside;
    if (served.result == FileLookup::kBadPath) return ViewPathResult::kBadPath;
    // A folder named like a package is served by its index page: not a package.
    if (served.result != FileLookup::kFound ||
        !EndsWithPackageExtension(served.path.filename().string()))
      continue;
    target.package = served.path;
    target.packagePath = packagePath;
    target.member.clear();
    for (size_t j = i + 1; j < parts->size(); ++j) target.member += '/' + (*parts)[j];
    // The trailing slash is kept so "/a.pkg/" gives member "/" and "/a.pkg/sub/" gives "/sub/",
    // unlike "/a.pkg" and "/a.pkg/sub".
    if (viewPath.ends_with('/')) target.member += '/';
    return ViewPathResult::kFound;
  }
  // No component was a package file, which includes a path of only "/".
  return ViewPathResult::kMissing;
}

ViewPathResult FindMember(const fs::path& filesRoot, std::string_view member, fs::path& found) {
  // No leading slash is required here. An empty or "/" member has no parts, so the walk stays at
  // filesRoot and the folder branch below looks for its index page.
  const std::optional<std::vector<std::string>> parts = SplitComponents(member);
  if (!parts) return ViewPathResult::kBadPath;
  fs::path at = filesRoot;
  for (const std::string& part : *parts) {
    // Each step requires the current path to be a real folder; a file in the middle of the member
    // gives kMissing.
    if (KindOf(at) != Kind::kFolder) return ViewPathResult::kMissing;
    const std::string name = ExistingName(at, part);
    if (name.empty()) return ViewPathResult::kMissing;
    at /= name;
    // ExistingName accepts a link's name, so the link is caught here after the join, before
    // anything is read through it.
    if (KindOf(at) == Kind::kLink) return ViewPathResult::kOutside;
  }
  if (KindOf(at) == Kind::kFolder) {
    std::string index;
    // index.htm is tried before index.html, each matched without case.
    for (const char* candidate : {"index.htm", "index.html"}) {
      index = ExistingName(at, candidate);
      if (!index.empty()) break;
    }
    if (index.empty()) return ViewPathResult::kMissing;
    at /= index;
    if (KindOf(at) == Kind::kLink) return ViewPathResult::kOutside;
  }
  // Only a regular file passes: a folder without an index page or any special file gives kMissing.
  if (KindOf(at) != Kind::kFile) return ViewPathResult::kMissing;
  // Below `filesRoot` by construction: no ".." component and no link was met on the way.
  found = at;
  return ViewPathResult::kFound;
}

std::string FindNameIgnoringCase(const fs::path& folder, const std::string& name) {
  const std::string existing = ExistingName(folder, name);
  // A link or a folder yields empty here, where FindMember would answer kOutside or look for an
  // index page.
  return !existing.empty() && KindOf(folder / existing) == Kind::kFile ? existing : std::string();
}

std::string PercentEncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // This reserves only the input size; every encoded byte adds three characters, so the result may
  // be up to three times as long.
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      // The high nibble then the low one, in upper case: a space becomes "%20" and the UTF-8 byte
      // 0xE7 becomes "%E7".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace materialserver
