// pkgtool's own reading of packages for "list", over the library's member walk.
#include "pkg/tool/package_listing.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "pkg/package_format.h"
#include "pkg/package_reader.h"
#include "platform/core/file_io.h"
#include "platform/core/terminal_text.h"

namespace pkgtool {

namespace {

// Names come from the package: control characters in them must not reach the terminal.
std::string ShowName(std::string_view ansi) { return platform::AnsiToTerminalText(ansi); }

// Unlike the trim in description_section.cpp, this one also strips CR, because getline leaves the
// CR of CR LF lines. It returns a copy.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool ListPackage(const std::string& packagePath, std::string& error) {
  std::string bytes;
  // Reading is capped at kMaxPackageSize. A larger file is reported as damaged rather than as
  // unreadable.
  switch (platform::ReadWholeFile(packagePath, static_cast<size_t>(pkg::kMaxPackageSize), bytes)) {
    case platform::ReadFileStatus::kOk:
      break;
    case platform::ReadFileStatus::kTooLarge:
      error = "not a package, or damaged";
      return false;
    default:
      error = "cannot open " + packagePath;
      return false;
  }
  // A view into bytes, which must stay alive while walk uses it.
  const std::span<const std::byte> package = platform::AsBytes(bytes);
  pkg::PackageInfo info;
  switch (pkg::CheckPackage(package, info)) {
    case pkg::PackageCheck::kOk:
      break;
    case pkg::PackageCheck::kNotPackage:
      error = "not a package, or damaged";
      return false;
    case pkg::PackageCheck::kVersion:
      error = "version " + std::to_string(info.majorVersion) + "." +
              std::to_string(info.minorVersion) + " is not supported";
      return false;
  }
  if (info.layout == pkg::Layout::k12) {
    // A negative directory count in layout 1.2 is printed as 0.
    std::printf("layout 1.2, %d directory entries\n", info.memberCount > 0 ? info.memberCount : 0);
  } else {
    std::printf("layout 1.1, member count %d, folder \"%s\"\n", info.memberCount,
                ShowName(info.folderName).c_str());
  }
  std::printf("%5s  %-9s  %4s  %10s  %11s  %-7s  %s\n", "#", "type", "flag", "file size",
              "stored size", "removed", "name");
  pkg::MemberWalk walk(package, info);
  int index = 0;
  // member is reused at each step. On kDamaged, index is the number of member lines already
  // printed.
  for (pkg::MemberView member;;) {
    const pkg::WalkStep step = walk.Next(member);
    if (step == pkg::WalkStep::kEnd) break;
    if (step == pkg::WalkStep::kDamaged) {
      error = "the package is damaged after member " + std::to_string(index);
      return false;
    }
    std::printf("%5d  %-9s  %4d  %10d  %11d  %-7s  %s\n", ++index,
                ShowName(member.typeText).c_str(), member.compressed ? 1 : 0, member.fileSize,
                member.storedSize, member.removed ? "removed" : "",
                ShowName(member.storedName).c_str());
  }
  // The unpackers refuse such a directory; the listing says why.
  if (!pkg::HasDistinctMembers(package, info)) {
    // This check runs after the walk, so every member line has been printed before the failure is
    // reported.
    error = "the package is damaged: its directory names members whose bytes overlap";
    return false;
  }
  return true;
}

// The section name is whatever lies between the brackets, untrimmed, so "[ 2.0 ]" gives " 2.0 "
// and matches nothing. Lines before any header have an empty section and are ignored. When a key
// appears more than once, the last value wins.
Description ParseDescription(const std::string& text) {
  Description description;
  std::istringstream lines(text);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trim(line);
    if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
      section = trimmed.substr(1, trimmed.size() - 2);
      continue;
    }
    // Only the first '=' splits the line: "标题=a=b" gives key "标题" and value "a=b".
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(std::string_view(trimmed).substr(0, equals));
    const std::string value = Trim(std::string_view(trimmed).substr(equals + 1));
    if (section == "Options" && key == "Main.Entry") description.entry = value;
    if (section == "2.0" && key == "标题") description.title = value;
    if (section == "2.0" && key == "学科") description.subject = value;
  }
  return description;
}

}  // namespace pkgtool
