// The places the suite reads and writes on this system. The programs were written for fixed
// Windows folders ("c:\webtemp", the user's temporary folder, the system folder, the program
// folder); this module alone maps them to per-user folders here. Nothing else builds these paths.
//
//   temporary folder   $TMPDIR, else /tmp/qelda-<uid> (mode 0700, checked to be ours)
//   per-user root      $QELDA_HOME, else $XDG_CACHE_HOME/qelda, else ~/.cache/qelda
//   drive folders      <root>/<drive letter>: "c:\webtemp" is <root>/c/webtemp
//   system folder      <root>/system
//   writable data      $QELDA_HOME/data/<program>, else $XDG_DATA_HOME/qelda/<program>
//   registry store     $QELDA_HOME/registry, else $XDG_CONFIG_HOME/qelda/registry
//   installed data     <program folder>/data/<program> in the build tree, else
//                      <program folder>/../share/qelda/<program>
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The user's private temporary folder, created when missing. Fails (nullopt) when it cannot be
// made, or when the fallback folder under /tmp is a link, not ours, or open to other users.
std::optional<std::filesystem::path> TempFolder();

// The per-user root that stands in for the drive roots. Not created here.
std::filesystem::path UserRoot();

// A Windows path on a drive ("c:\webtemp\", "D:\x") mapped under the per-user root; a trailing
// separator is dropped. Fails (nullopt) for a text that does not start with a drive letter and
// ':', or that contains a ".." component.
std::optional<std::filesystem::path> MapDrivePath(std::string_view windowsPath);

// The stand-in for the Windows system folder. Not created here.
std::filesystem::path SystemFolder();

// Where a program writes its own data (for example the test tool's papers). Not created here.
std::filesystem::path WritableDataFolder(std::string_view program);

// Where the registry store keeps its hive files. Not created here.
std::filesystem::path RegistryFolder();

// The running program's file and its folder.
std::filesystem::path ExecutablePath();
std::filesystem::path ProgramFolder();

// The read-only data a program ships with (pictures, prompt sounds, help): the first of the
// build-tree and installed locations that exists, or nullopt.
std::optional<std::filesystem::path> InstalledDataFolder(std::string_view program);

}  // namespace platform
