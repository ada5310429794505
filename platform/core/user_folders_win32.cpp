// The suite's places on Windows: the user's own temporary folder and the real program folder. The
// per-user root keeps the layout of the other systems (%LOCALAPPDATA%\qelda, or $QELDA_HOME).
// Paths hold UTF-8 narrow text, as the file calls of the Windows build expect.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/core/user_folders.h"
#include "platform/core/windows_path.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Turns Windows text into a path with '/' between parts, so later code can cut at '/' alone; text
// that cannot be narrowed to UTF-8 gives an empty path.
std::filesystem::path FromWide(std::wstring_view wide) {
  std::string utf8 = win32::Narrow(wide).value_or(std::string());
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return std::filesystem::path(utf8);
}

std::optional<std::filesystem::path> EnvPath(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  // An unset variable and a set but empty one are treated alike, so the caller moves on to its
  // next choice.
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return FromWide(value);
}

}  // namespace

std::optional<std::filesystem::path> TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // A zero return means the call failed, and a return above the buffer's size is the size it would
  // have needed, so the path did not fit.
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  std::filesystem::path folder = FromWide(std::wstring_view(buffer, length));
  struct stat info {};
  std::string text = folder.string();
  // The trailing separator is dropped except on a bare root: "C:\Users\a\Temp\" gives
  // "C:/Users/a/Temp", but "C:/" keeps its slash.
  if (text.size() > 3 && text.back() == '/') text.pop_back();
  if (stat(text.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::filesystem::path(text);
}

std::filesystem::path UserRoot() {
  // The choices are tried in order: $QELDA_HOME, then %LOCALAPPDATA%/qelda, then the temporary
  // folder plus "/qelda", and "C:/qelda" when there is no temporary folder either.
  if (auto home = EnvPath(L"QELDA_HOME")) return *home;
  if (auto local = EnvPath(L"LOCALAPPDATA"))
    return std::filesystem::path(local->string() + "/qelda");
  return std::filesystem::path(TempFolder().value_or("C:").string() + "/qelda");
}

std::optional<std::filesystem::path> MapDrivePath(std::string_view windowsPath) {
  // The fixed folders are real on Windows; only a path that climbs out is refused.
  const std::optional<DrivePath> path = SplitDrivePath(windowsPath);
  if (!path) return std::nullopt;
  // The drive letter comes back lower-cased, so "D:\x" maps to "d:/x", and the bare "c:\" maps to
  // "c:/".
  return path->Under(std::string(1, path->drive) + ":/");
}

std::filesystem::path SystemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  // An empty path means the system folder could not be read or did not fit the buffer.
  return length == 0 || length > MAX_PATH ? std::filesystem::path()
                                          : FromWide(std::wstring_view(buffer, length));
}

std::filesystem::path WritableDataFolder(std::string_view program) {
  return std::filesystem::path(UserRoot().string() + "/data/" + std::string(program));
}

std::filesystem::path RegistryFolder() {
  return std::filesystem::path(UserRoot().string() + "/registry");
}

std::filesystem::path ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A full buffer means the name may have been cut short, so only a length below the buffer's
    // size is taken as complete; the buffer doubles each time (260, 520, …) until the name fits.
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return FromWide(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path ProgramFolder() {
  const std::string self = ExecutablePath().string();
  // This works only because FromWide has already turned every '\' into '/'; a path with no '/'
  // gives an empty folder.
  const size_t cut = self.rfind('/');
  return cut == std::string::npos ? std::filesystem::path()
                                  : std::filesystem::path(self.substr(0, cut));
}

std::optional<std::filesystem::path> InstalledDataFolder(std::string_view program) {
  const std::string folder = ProgramFolder().string();
  const std::string candidate = folder + "/data/" + std::string(program);
  struct stat info {};
  // Only the build-tree location is looked at here; it counts only when it exists and is a folder.
  if (stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return std::filesystem::path(candidate);
  return std::nullopt;
}

}  // namespace platform
