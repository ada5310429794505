// pkgtool: packs, extends, lists and unpacks teaching-material packages through libpkg.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pkg/package_format.h"
#include "pkg/pkg.h"
#include "pkg/tool/describe_command.h"
#include "pkg/tool/package_listing.h"
#include "pkg/tool/progress_indicator.h"
#include "platform/core/code_page.h"
#include "platform/core/file_io.h"
#include "platform/core/member_name.h"
#include "platform/core/terminal_text.h"
#include "platform/core/user_folders.h"

namespace fs = std::filesystem;
using pkgtool::ProgressIndicator;

namespace {

// The exit statuses listed at the end of kUsage.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: pkgtool [--log] COMMAND ARGUMENTS...\n"
    "\n"
    "Commands:\n"
    "  pack SOURCE PACKAGE [--entry NAME] [--flat]\n"
    "      Pack one file or a folder tree into a new PACKAGE with its description pkg.spn.\n"
    "      NAME is the entry file the viewer opens (default: the file's name; for a folder\n"
    "      index.html, else index.htm). Folder members keep their paths below SOURCE unless\n"
    "      --flat.\n"
    "  batch LIST [--flat]\n"
    "      Build one package per record of LIST: three lines (source, package, entry name)\n"
    "      followed by an empty line.\n"
    "  add PACKAGE PATH... [--base FOLDER]\n"
    "      Append files (folders: every file below them) to an existing PACKAGE. Members are\n"
    "      named by their path below FOLDER, by their path below a folder given as PATH, or\n"
    "      else by their file name.\n"
    "  unpack PACKAGE FOLDER [--all]\n"
    "      Write every member under FOLDER (--all: members marked as removed too).\n"
    "  extract PACKAGE MEMBER FOLDER\n"
    "      Write the first member whose file name begins with MEMBER (any case) into FOLDER.\n"
    "  list PACKAGE\n"
    "      Show the layout and the members: type, compressed flag, sizes, removed mark, name.\n"
    "  info PACKAGE\n"
    "      Show the entry file, the title and the subject from the package's description.\n"
    "  describe PACKAGE [--subject TEXT] [--title TEXT] [--type TEXT] [--keywords TEXT]\n"
    "           [--text TEXT]\n"
    "      Write the [2.0] section of the description (学科=, 标题=, 资源类型=, 关键字=, 描述=)\n"
    "      that the viewer reads; a key not given keeps its value. 'pkgtool describe --help'\n"
    "      tells more.\n"
    "\n"
    "Options:\n"
    "  --log    append the library's failure lines to pkgtool's path + \".dbg\"\n"
    "  --help   show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the operation failed, 2 for a wrong command line.\n";

// Options may appear anywhere among the words. entry and base are empty when their option was not
// given.
struct CommandLine {
  std::string command;
  std::vector<std::string> arguments;
  std::optional<std::string> entry;
  std::optional<std::string> base;
  bool flat = false;
  bool all = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "pkgtool: %s\nTry 'pkgtool --help'.\n", message.c_str());
  return kExitUsage;
}

int Failed(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "pkgtool: %s: %s\n", command.c_str(), message.c_str());
  return kExitFailed;
}

// The library's account of the last failure.
int LibraryFailed(const std::string& command) {
  return Failed(command, std::string(PKG_GetLastErrorMsg()) + " (code " +
                             std::to_string(PKG_GetLastErrorCode()) + ")");
}

// When the path cannot be made absolute, it is returned unchanged.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.string();
}

// Keeps a lone "/": "/" stays "/", and "a//" becomes "a".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

// A private folder for pkgtool's own temporary files, removed on destruction.
class ScratchFolder {
 public:
  // mkdtemp fills in the XXXXXX in place. If it fails, m_path stays empty, and every caller checks
  // Path().empty() before using it.
  ScratchFolder() {
    const std::optional<fs::path> temp = platform::TempFolder();
    std::string pattern = ((temp ? *temp : fs::temp_directory_path()) / "pkgtool-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  // Removes the whole tree, including the files the library wrote there.
  ~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The file's bytes; empty when it cannot be read.
std::string ReadText(const fs::path& path) {
  std::string bytes;
  platform::ReadWholeFile(path, static_cast<size_t>(pkg::kMaxPackageSize), bytes);
  return bytes;
}

int Pack(const CommandLine& line) {
  if (line.arguments.size() != 2) return UsageError("pack needs SOURCE and PACKAGE");
  // The trailing slash is removed so a file path gets a usable filename().
  const std::string source = WithoutTrailingSlash(Absolute(line.arguments[0]));
  const std::string package = Absolute(line.arguments[1]);
  std::error_code error;
  const bool isFolder = fs::is_directory(source, error);
  if (!isFolder && !fs::is_regular_file(source, error))
    return Failed("pack", "no file or folder " + line.arguments[0]);
  std::string entry;
  if (line.entry) {
    entry = *line.entry;
  } else if (!isFolder) {
    entry = fs::path(source).filename().string();
  } else {
    // Both names are tried in this order, so index.html wins when both files exist.
    for (const char* candidate : {"index.htm", "index.html"})
      if (fs::exists(fs::path(source) / candidate, error)) entry = candidate;
    if (entry.empty()) return UsageError("pack of a folder needs --entry NAME");
  }
  ProgressIndicator progress("packing " + line.arguments[1]);
  // Only a single file whose entry is its own name goes through PKG_SinglePack.
  if (!isFolder && !line.entry) {
    if (!PKG_SinglePack(source.c_str(), package.c_str())) return LibraryFailed("pack");
  } else {
    // A folder, or an entry of the caller's choosing, goes through a one-record list.
    const ScratchFolder scratch;
    if (scratch.Path().empty()) return Failed("pack", "cannot make a temporary folder");
    const fs::path list = scratch.Path() / "pack.lst";
    // The record layout from kUsage: source, package and entry lines, then an empty line. The
    // temporary stream is closed at the end of this statement, so the file is complete before
    // PKG_BatPack reads it.
    std::ofstream(list, std::ios::binary) << source << "\r\n"
                                          << package << "\r\n"
                                          << entry << "\r\n\r\n";
    // Passes 0 for --flat and 1 otherwise. Both a false return and a nonzero last error code count
    // as failure.
    if (!PKG_BatPack(list.string().c_str(), line.flat ? 0 : 1) || PKG_GetLastErrorCode() != 0)
      return LibraryFailed("pack");
  }
  // A nonzero error code after PKG_SinglePack also counts as failure, even when the call returned
  // success.
  if (PKG_GetLastErrorCode() != 0) return LibraryFailed("pack");
  return kExitOk;
}

int Batch(const CommandLine& line) {
  if (line.arguments.size() != 1) return UsageError("batch needs LIST");
  ProgressIndicator progress("packing the list " + line.arguments[0]);
  // A batch that stops partway can leave packages already written from earlier records.
  if (!PKG_BatPack(line.arguments[0].c_str(), line.flat ? 0 : 1) || PKG_GetLastErrorCode() != 0)
    return LibraryFailed("batch");
  return kExitOk;
}

// The name start that keeps a file's path below folder: the length of folder's ANSI form.
std::optional<int32_t> NameStartBelow(const std::string& folder) {
  const std::optional<std::string> ansi = platform::HostPathToAnsi(WithoutTrailingSlash(folder));
  if (!ansi) return std::nullopt;
  return static_cast<int32_t>(ansi->size() == 1 ? 0 : ansi->size());  // the root keeps its '\'
}

int Add(const CommandLine& line) {
  if (line.arguments.size() < 2) return UsageError("add needs PACKAGE and at least one PATH");
  std::vector<std::pair<std::string, int32_t>> files;  // path and name start
  std::error_code error;
  for (size_t i = 1; i < line.arguments.size(); ++i) {
    const std::string path = WithoutTrailingSlash(Absolute(line.arguments[i]));
    // With --base, every path is named below it. Without it, a folder argument is its own base,
    // and a file argument has no folder and gets name start -1.
    const std::string folder = line.base ? WithoutTrailingSlash(Absolute(*line.base))
                                         : (fs::is_directory(path, error) ? path : "");
    // The '/' is part of the prefix test, so "/a/bc" is not taken to be below "/a/b".
    if (line.base && !path.starts_with(folder + '/'))
      return UsageError(line.arguments[i] + " is not below " + *line.base);
    const std::optional<int32_t> nameStart =
        folder.empty() ? std::optional<int32_t>(-1) : NameStartBelow(folder);
    if (!nameStart) return Failed("add", "cannot name " + line.arguments[i] + " in a package");
    if (!fs::is_directory(path, error)) {
      files.emplace_back(path, *nameStart);
      continue;
    }
    std::vector<std::string> below;
    // Iteration errors are swallowed through error. The list is sorted so members are added in a
    // fixed order, whatever order the directory returns.
    for (const auto& entry : fs::recursive_directory_iterator(path, error))
      if (entry.is_regular_file()) below.push_back(entry.path().string());
    std::sort(below.begin(), below.end());
    for (std::string& file : below) files.emplace_back(std::move(file), *nameStart);
  }
  const std::string package = Absolute(line.arguments[0]);
  ProgressIndicator progress("adding to " + line.arguments[0]);
  void* handle = PKG_OpenPack(package.c_str(), 1);
  if (handle == nullptr) return LibraryFailed("add");
  int failures = 0;
  // Continues past failures and reports each one. The package is still closed, and any failure
  // makes the exit status 1.
  for (const auto& [file, nameStart] : files) {
    if (!PKG_AddToPack(handle, file.c_str(), nameStart)) {
      ++failures;
      std::fprintf(stderr, "pkgtool: add: %s: %s (code %d)\n", file.c_str(), PKG_GetLastErrorMsg(),
                   PKG_GetLastErrorCode());
    }
  }
  if (!PKG_ClosePack(handle, 0)) return LibraryFailed("add");
  return failures == 0 ? kExitOk : kExitFailed;
}

int Unpack(const CommandLine& line) {
  if (line.arguments.size() != 2) return UsageError("unpack needs PACKAGE and FOLDER");
  ProgressIndicator progress("unpacking " + line.arguments[0]);
  // --all passes 0, so members marked as removed are written too.
  if (!PKG_UnPack(line.arguments[0].c_str(), line.arguments[1].c_str(), line.all ? 0 : 1))
    return LibraryFailed("unpack");
  return kExitOk;
}

int Extract(const CommandLine& line) {
  if (line.arguments.size() != 3) return UsageError("extract needs PACKAGE, MEMBER and FOLDER");
  ProgressIndicator progress("extracting from " + line.arguments[0]);
  if (!PKG_UnPackFile(line.arguments[0].c_str(), line.arguments[1].c_str(),
                      line.arguments[2].c_str()))
    return LibraryFailed("extract");
  return kExitOk;
}

int List(const CommandLine& line) {
  if (line.arguments.size() != 1) return UsageError("list needs PACKAGE");
  std::string error;
  return pkgtool::ListPackage(line.arguments[0], error) ? kExitOk : Failed("list", error);
}

int Info(const CommandLine& line) {
  if (line.arguments.size() != 1) return UsageError("info needs PACKAGE");
  const ScratchFolder scratch;
  if (scratch.Path().empty()) return Failed("info", "cannot make a temporary folder");
  // pkg.spn is extracted into the scratch folder. Both are removed when scratch goes out of scope,
  // after the lines are printed.
  if (!PKG_UnPackFile(line.arguments[0].c_str(), "pkg.spn", scratch.Path().string().c_str()))
    return LibraryFailed("info");
  const pkgtool::Description description =
      pkgtool::ParseDescription(platform::DecodeTextFile(ReadText(scratch.Path() / "pkg.spn")));
  // The description comes from the package: its control characters must not reach the terminal.
  const std::string title = platform::TerminalText(description.title);
  std::printf("Entry: %s\n", platform::TerminalText(description.entry).c_str());
  std::printf("Title: %s\n", title.empty() ? "(none)" : title.c_str());
  if (!description.subject.empty())
    std::printf("Subject: %s\n", platform::TerminalText(description.subject).c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // The describe command is tried first on the raw argv, because its options (--title and the
  // others) would be unknown options to the parser below.
  if (const std::optional<int> described = pkgtool::RunDescribeCommand(argc, argv))
    return *described;
  CommandLine line;
  // The first word that is not an option becomes the command, and the later ones become its
  // arguments.
  const std::vector<std::string> words(argv + 1, argv + argc);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // value() consumes the next word by advancing i, so that word is never parsed as an option or
    // argument.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= words.size()) return std::nullopt;
      return words[++i];
    };
    // Words are handled in order, so an unknown option that comes before --help is reported, while
    // --help stops parsing before any later word is read.
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (word == "--log") {
      // Takes effect during parsing, before any command calls the library.
      PKG_SetLogLevel(1);
    } else if (word == "--flat") {
      line.flat = true;
    } else if (word == "--all") {
      line.all = true;
    } else if (word == "--entry" || word == "--base") {
      const std::optional<std::string> given = value();
      if (!given) return UsageError(word + " needs a value");
      (word == "--entry" ? line.entry : line.base) = *given;
    } else if (word.starts_with("--")) {
      return UsageError("unknown option " + word);
    } else if (line.command.empty()) {
      line.command = word;
    } else {
      line.arguments.push_back(word);
    }
  }
  if (line.command.empty()) return UsageError("no command given");
  if (line.command == "pack") return Pack(line);
  if (line.command == "batch") return Batch(line);
  if (line.command == "add") return Add(line);
  if (line.command == "unpack") return Unpack(line);
  if (line.command == "extract") return Extract(line);
  if (line.command == "list") return List(line);
  if (line.command == "info") return Info(line);
  return UsageError("unknown command " + line.command);
}
