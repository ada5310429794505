// What `regsvr [-u] MODULE` does, as a plain function the program and its tests call: load the
// component module, call its DllRegisterServer (or DllUnregisterServer) and say how it went.
#pragma once

#include <span>
#include <string>

namespace regsvr {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct RegsvrOutcome {
  int exitCode = kExitOk;
  std::string message;  // one line (or the usage text) for standard output or error
};

// `arguments` excludes the program name. A module named without a folder is taken from the
// current folder, never from the library search path, so the path written into the registry is
// the file the user meant.
RegsvrOutcome RunRegsvr(std::span<const std::string> arguments);

}  // namespace regsvr
