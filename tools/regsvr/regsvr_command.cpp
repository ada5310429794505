// Registering and unregistering components through their own entry points.
#include "tools/regsvr/regsvr_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/com/loader.h"

namespace regsvr {
namespace {

namespace fs = std::filesystem;
using platform::com::HRESULT;

constexpr const char* kUsage =
    "usage: regsvr [-u] MODULE\n"
    "  Registers the component MODULE (a .so with DllRegisterServer) in HKEY_CLASSES_ROOT of\n"
    "  the registry store; with -u, unregisters it (DllUnregisterServer).";

// Eight upper-case hex digits, zero-padded. For example, 0x80040201 prints as "0x80040201". The
// 16-byte buffer fits its 11 characters.
std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// An empty problem gives the bare usage text, which is what -h and --help show.
RegsvrOutcome Usage(const std::string& problem) {
  return {kExitUsage, problem.empty() ? std::string(kUsage) : "regsvr: " + problem + "\n" + kUsage};
}

}  // namespace

RegsvrOutcome RunRegsvr(std::span<const std::string> arguments) {
  bool unregister = false;
  std::string module;
  bool optionsDone = false;
  for (const std::string& argument : arguments) {
    // -h or --help before "--" returns the usage at once, whatever came before it.
    if (!optionsDone && (argument == "-h" || argument == "--help")) return Usage("");
    if (!optionsDone && argument == "-u") {
      unregister = true;
    } else if (!optionsDone && argument == "--") {
      optionsDone = true;
    } else if (!optionsDone && argument.size() > 1 && argument[0] == '-') {
      return Usage("unknown option " + argument);
    } else if (module.empty()) {
      module = argument;
    } else {
      return Usage("one module at a time");
    }
  }
  if (module.empty()) return Usage("no module named");

  std::error_code error;
  // Made absolute against the current folder and normalized, so "lib/../m.so" becomes
  // "<cwd>/m.so".
  const fs::path path = fs::absolute(module, error).lexically_normal();
  // A folder or other non-regular file is also reported as "no such file".
  if (error || !fs::is_regular_file(path, error))
    return {kExitFailed, "regsvr: " + module + ": no such file"};

  const char* const entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::string loaderMessage;
  const HRESULT hr = unregister ? platform::com::CallUnregisterServer(path, &loaderMessage)
                                : platform::com::CallRegisterServer(path, &loaderMessage);
  const std::string shown = path.string();
  // The loader's two special results get their own messages. Any other failing HRESULT is printed
  // in hex.
  if (hr == platform::com::CO_E_DLLNOTFOUND)
    return {kExitFailed, "regsvr: " + shown + " could not be loaded: " + loaderMessage};
  if (hr == platform::com::CO_E_ERRORINDLL)
    return {kExitFailed, "regsvr: " + shown + " is not a component: it has no " + entry};
  if (platform::com::FAILED(hr))
    return {kExitFailed,
            "regsvr: " + std::string(entry) + " in " + shown + " failed with " + HresultText(hr)};
  return {kExitOk, "regsvr: " + std::string(entry) + " in " + shown + " succeeded"};
}

}  // namespace regsvr
