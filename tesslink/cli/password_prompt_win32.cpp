// The prompt on the Windows console: its own input and output (CONIN$, CONOUT$), echo off while
// the password is typed, so piped output stays clean.
#include <windows.h>

#include <cstring>

#include "tesslink/cli/password_prompt.h"

namespace tesscli {
namespace {

// A console handle, closed on destruction.
struct ConsoleHandle {
  explicit ConsoleHandle(const wchar_t* name)
      : handle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~ConsoleHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  ConsoleHandle(const ConsoleHandle&) = delete;
  ConsoleHandle& operator=(const ConsoleHandle&) = delete;
  HANDLE handle;
};

}  // namespace

std::optional<std::string> ReadPasswordFromTerminal(const char* prompt) {
  const ConsoleHandle input(L"CONIN$");
  const ConsoleHandle output(L"CONOUT$");
  DWORD saved = 0;
  if (input.handle == INVALID_HANDLE_VALUE || !GetConsoleMode(input.handle, &saved))
    return std::nullopt;
  SetConsoleMode(input.handle, (saved & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
  DWORD written = 0;
  if (output.handle != INVALID_HANDLE_VALUE)
    WriteFile(output.handle, prompt, static_cast<DWORD>(std::strlen(prompt)), &written, nullptr);
  std::string password;
  bool isComplete = false;
  for (;;) {
    char c;
    DWORD got = 0;
    if (!ReadFile(input.handle, &c, 1, &got, nullptr) || got != 1) break;
    if (c == '\r') continue;
    if (c == '\n') {
      isComplete = true;
      break;
    }
    password.push_back(c);
  }
  SetConsoleMode(input.handle, saved);
  if (output.handle != INVALID_HANDLE_VALUE) WriteFile(output.handle, "\r\n", 2, &written, nullptr);
  if (!isComplete) return std::nullopt;
  return password;
}

}  // namespace tesscli
