// The package is rebuilt through the library's exports with the new pkg.spn in the old one's place:
// every member is unpacked, then added again in the same order into a new file beside the package,
// which replaces the old one only when complete. PKG_UnPackFile, which the viewer uses, takes the
// first member whose name begins with pkg.spn, so the new description goes exactly there.
#include "pkg/tool/describe_command.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "pkg/package_format.h"
#include "pkg/package_reader.h"
#include "pkg/pkg.h"
#include "pkg/tool/description_section.h"
#include "platform/core/file_io.h"
#include "platform/core/member_name.h"
#include "platform/core/user_folders.h"

namespace pkgtool {
namespace {

namespace fs = std::filesystem;

// Exit status 0 is success, 1 comes from Failed or LibraryFailed, and 2 comes from UsageError.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed to stdout for --help and to stderr after every usage error.
constexpr const char* kDescribeUsage =
    "Usage: pkgtool [--log] describe PACKAGE [--subject TEXT] [--title TEXT] [--type TEXT]\n"
    "                                [--keywords TEXT] [--text TEXT]\n"
    "Writes the [2.0] section of PACKAGE's description pkg.spn, which the viewer reads:\n"
    "学科= (--subject), 标题= (--title), 资源类型= (--type), 关键字= (--keywords) and\n"
    "描述= (--text, a free description). Values are one line each, kept in the ANSI code page;\n"
    "a key not given keeps its old value. The package is rebuilt with the same members in the\n"
    "same order and replaces the old file only when complete.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "pkgtool: describe: %s\n%s", message.c_str(), kDescribeUsage);
  return kExitUsage;
}

int Failed(const std::string& message) {
  std::fprintf(stderr, "pkgtool: describe: %s\n", message.c_str());
  return kExitFailed;
}

// Must run straight after the failing export: a later successful export call clears the library's
// last error code and message, as the unpack tests show.
int LibraryFailed(const std::string& what) {
  return Failed(what + ": " + PKG_GetLastErrorMsg() + " (code " +
                std::to_string(PKG_GetLastErrorCode()) + ")");
}

// The file's bytes; empty when it cannot be read, which the layout check then refuses.
std::string ReadBytes(const fs::path& path) {
  // The read's result is not checked; whatever ends up in `bytes`, up to kMaxPackageSize, is what
  // ReadLayout judges.
  std::string bytes;
  platform::ReadWholeFile(path, static_cast<size_t>(pkg::kMaxPackageSize), bytes);
  return bytes;
}

// A private folder for the unpacked members, removed on destruction.
class WorkFolder {
 public:
  // Uses the platform's temp folder when it has one, otherwise the system one. If mkdtemp fails,
  // m_path stays empty, which Describe checks before using the folder.
  WorkFolder() {
    const std::optional<fs::path> temp = platform::TempFolder();
    std::string pattern =
        ((temp ? *temp : fs::temp_directory_path()) / "pkgtool-describe-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The new package file beside the old one; removed unless Keep() renamed it over the old one.
class NewPackageFile {
 public:
  // The file is made in the package's own folder so that Keep's rename stays on one file system.
  // The descriptor is closed at once because PKG_BuildPack opens the file again by path. On
  // failure m_path stays empty.
  explicit NewPackageFile(const fs::path& package) {
    std::string pattern =
        (package.parent_path() / ("." + package.filename().string() + ".describe-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    m_path = pattern;
  }
  ~NewPackageFile() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }
  // Gives the new file the old one's permissions and renames it over it.
  bool Keep(const fs::path& package) {
    // If stat fails, the new file keeps the mode mkstemp gave it; the mask copies permission bits
    // together with the setuid, setgid and sticky bits.
    struct stat old {};
    if (stat(package.string().c_str(), &old) == 0)
      chmod(m_path.string().c_str(), old.st_mode & 07777);
    // If the rename fails, m_path is kept, so the destructor deletes the new file and the old
    // package stays as it was.
    if (rename(m_path.string().c_str(), package.string().c_str()) != 0) return false;
    // Clearing the path stops the destructor from deleting the package that now stands in the old
    // one's place.
    m_path.clear();
    return true;
  }

 private:
  fs::path m_path;
};

struct Member {
  fs::path relative;  // where PKG_UnPack wrote it below the work folder
  // Set for members marked removed. PKG_UnPack with skip 1 does not write them, so they have no
  // relative path and are never added again.
  bool removed = false;
  bool isDescription = false;  // the top-level \pkg.spn the new description replaces
};

// True when the last component of `storedName` begins with "pkg.spn" in any letter case.
bool NamesDescription(std::string_view storedName, bool wholeName) {
  const size_t separator = storedName.find_last_of("\\/");
  const std::string_view last =
      separator == std::string_view::npos ? storedName : storedName.substr(separator + 1);
  constexpr std::string_view kName = "pkg.spn";
  if (last.size() < kName.size() || (wholeName && last.size() != kName.size())) return false;
  for (size_t i = 0; i < kName.size(); ++i) {
    // Folds only ASCII capitals; any other byte must already equal the byte in "pkg.spn".
    const char c = last[i] >= 'A' && last[i] <= 'Z' ? static_cast<char>(last[i] + 32) : last[i];
    if (c != kName[i]) return false;
  }
  return true;
}

struct Layout {
  std::vector<Member> members;
  size_t firstDescription = 0;  // index of the member PKG_UnPackFile takes for "pkg.spn"
};

// Reads the member list in package order. Nullopt with `error` for a package this command cannot
// rebuild without losing a member.
std::optional<Layout> ReadLayout(const std::string& bytes, std::string& error) {
  const std::span<const std::byte> package(reinterpret_cast<const std::byte*>(bytes.data()),
                                           bytes.size());
  pkg::PackageInfo info;
  // Refuses anything CheckPackage rejects, including the empty string ReadBytes returns for an
  // unreadable file.
  if (pkg::CheckPackage(package, info) != pkg::PackageCheck::kOk) {
    error = "not a package this library can read";
    return std::nullopt;
  }
  if (info.layout != pkg::Layout::k12) {
    error = "a package of layout 1.1 cannot be rebuilt; repack its files with pkgtool pack";
    return std::nullopt;
  }
  Layout layout;
  std::optional<size_t> firstDescription;
  std::set<fs::path> seen;
  pkg::MemberWalk walk(package, info);
  pkg::MemberView view;
  for (pkg::WalkStep step; (step = walk.Next(view)) != pkg::WalkStep::kEnd;) {
    if (step == pkg::WalkStep::kDamaged) {
      error = "the package is damaged";
      return std::nullopt;
    }
    // Removed members count as well, because PKG_UnPackFile also finds removed members; the first
    // prefix match in package order is the one the viewer reads.
    if (!firstDescription && NamesDescription(view.storedName, false))
      firstDescription = layout.members.size();
    Member member;
    member.removed = view.removed;
    // Only an exact pkg.spn at the top level qualifies: the search for a separator starts at index
    // 1, past the leading backslash, so "\pkg.spn" qualifies and "\sub\pkg.spn" does not. Every
    // such copy is dropped from the rebuilt package.
    member.isDescription = NamesDescription(view.storedName, true) &&
                           view.storedName.find_first_of("\\/", 1) == std::string_view::npos;
    if (!member.removed) {
      const std::optional<fs::path> relative = platform::StoredNameToRelativePath(view.storedName);
      if (!relative) {
        error = "a member's name cannot be written here";
        return std::nullopt;
      }
      // Two members with the same path would overwrite each other when unpacked, and one would be
      // lost. Top-level pkg.spn copies are exempt because none of them is added again.
      if (!member.isDescription && !seen.insert(*relative).second) {
        error = "two members are named " + relative->string() + "; rebuilding would keep only one";
        return std::nullopt;
      }
      member.relative = *relative;
    }
    layout.members.push_back(std::move(member));
  }
  // Reached only when no member name even begins with pkg.spn.
  if (!firstDescription) {
    error = "the package has no description file pkg.spn";
    return std::nullopt;
  }
  layout.firstDescription = *firstDescription;
  return layout;
}

// The byte count PKG_AddToPack skips to store a file's path below `folder`.
std::optional<int32_t> NameStartBelow(const fs::path& folder) {
  const std::optional<std::string> ansi = platform::HostPathToAnsi(folder);
  if (!ansi) return std::nullopt;
  return static_cast<int32_t>(ansi->size());
}

int Describe(const fs::path& package, const DescriptionFields& fields) {
  std::error_code fsError;
  if (!fs::is_regular_file(package, fsError)) return Failed("no package " + package.string());
  std::string error;
  const std::optional<Layout> layout = ReadLayout(ReadBytes(package), error);
  if (!layout) return Failed(package.string() + ": " + error);

  const WorkFolder work;
  if (work.Path().empty()) return Failed("cannot make a temporary folder");
  const fs::path oldDescription = work.Path() / "old", members = work.Path() / "members",
                 newDescription = work.Path() / "new";
  // Errors here are not checked; a folder that is missing makes the later unpack calls fail
  // instead.
  fs::create_directories(oldDescription, fsError);
  fs::create_directories(newDescription, fsError);
  // The description the viewer sees: the first member named pkg.spn, as PKG_UnPackFile finds it.
  if (!PKG_UnPackFile(package.string().c_str(), "pkg.spn", (oldDescription.string() + "/").c_str()))
    return LibraryFailed("reading the description");
  std::string oldText;
  // PKG_UnPackFile writes one file, so the loop reads that file; its name may be longer than
  // pkg.spn, such as PKG.SPN.old.
  for (const auto& entry : fs::directory_iterator(oldDescription, fsError))
    oldText = ReadBytes(entry.path());
  const std::optional<std::string> newText = ReplaceDescriptionSection(oldText, fields, error);
  if (!newText) return Failed(error);
  // Named exactly pkg.spn so that, with descriptionStart, it is stored as the top-level
  // description.
  std::ofstream(newDescription / "pkg.spn", std::ios::binary) << *newText;

  // Skip 1 leaves out removed members, which matches the layout giving them no path.
  if (!PKG_UnPack(package.string().c_str(), members.string().c_str(), 1))
    return LibraryFailed("unpacking");
  const std::optional<int32_t> memberStart = NameStartBelow(members);
  const std::optional<int32_t> descriptionStart = NameStartBelow(newDescription);
  if (!memberStart || !descriptionStart)
    return Failed("the temporary folder cannot be named in a package");

  NewPackageFile rebuilt(package);
  if (rebuilt.Path().empty()) return Failed("cannot write beside " + package.string());
  void* handle = PKG_BuildPack(rebuilt.Path().string().c_str());
  if (handle == nullptr) return LibraryFailed("creating the new package");
  const auto add = [&](const fs::path& file, int32_t nameStart) {
    return PKG_AddToPack(handle, file.string().c_str(), nameStart) == 1;
  };
  for (size_t i = 0; i < layout->members.size(); ++i) {
    const Member& member = layout->members[i];
    bool added = true;
    // The new description goes in at the index of the member the viewer used to read. An exact
    // top-level pkg.spn there is then skipped, so the new file takes its place. A longer name such
    // as PKG.SPN.old stays, right after the new file.
    if (i == layout->firstDescription) added = add(newDescription / "pkg.spn", *descriptionStart);
    if (added && !member.removed && !member.isDescription)
      added = add(members / member.relative, *memberStart);
    // The error is reported before PKG_ClosePack can overwrite it. Closing the handle on this
    // failed build leaves the partial file for NewPackageFile's destructor to remove.
    if (!added) {
      const int failed = LibraryFailed("adding a member");
      PKG_ClosePack(handle, 0);
      return failed;
    }
  }
  if (!PKG_ClosePack(handle, 0)) return LibraryFailed("writing the new package");
  // The old package is replaced only after PKG_ClosePack succeeds; until then it is never touched.
  if (!rebuilt.Keep(package)) return Failed("cannot replace " + package.string());
  return kExitOk;
}

}  // namespace

// Returns nullopt when the first word, after an optional leading --log, is not "describe"; every
// other outcome is an exit status.
std::optional<int> RunDescribeCommand(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  size_t at = 0;
  bool log = false;
  if (at < words.size() && words[at] == "--log") {
    log = true;
    ++at;
  }
  if (at >= words.size() || words[at] != "describe") return std::nullopt;
  // Set before any export call, so the library logs every step of the command.
  if (log) PKG_SetLogLevel(1);
  std::optional<std::string> package;
  DescriptionFields fields;
  for (++at; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--help" || word == "-h") {
      std::fputs(kDescribeUsage, stdout);
      return kExitOk;
    }
    // Picks the option's field, or null when the word names no field; giving the same option again
    // overwrites the earlier value.
    std::optional<std::string>* field = word == "--subject"    ? &fields.subject
                                        : word == "--title"    ? &fields.title
                                        : word == "--type"     ? &fields.type
                                        : word == "--keywords" ? &fields.keywords
                                        : word == "--text"     ? &fields.text
                                                               : nullptr;
    if (field != nullptr) {
      if (at + 1 >= words.size()) return UsageError(word + " needs a value");
      const std::string& value = words[++at];
      // A problem text, when there is one, is appended after the option name.
      if (const auto problem = DescriptionValueProblem(value))
        return UsageError("the value of " + word + " " + *problem);
      *field = value;
    } else if (word.starts_with("--")) {
      return UsageError("unknown option " + word);
    } else if (package) {
      return UsageError("only one PACKAGE at a time");
    } else {
      package = word;
    }
  }
  if (!package) return UsageError("no PACKAGE given");
  // A call with no field at all would rebuild the package with nothing changed, so it is refused.
  if (!fields.subject && !fields.title && !fields.type && !fields.keywords && !fields.text)
    return UsageError("give at least one of --subject, --title, --type, --keywords, --text");
  return Describe(*package, fields);
}

}  // namespace pkgtool
