// UTF-8 and UTF-16 conversions through the Win32 calls.
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform::win32 {

// Two passes: with no buffer the call returns the UTF-16 length, and the second call fills a
// string of exactly that length. MB_ERR_INVALID_CHARS makes bad UTF-8 give 0, which becomes
// nullopt.
std::optional<std::wstring> Widen(std::string_view utf8) {
  // Empty input returns early, since a zero length would also give 0 and read as failure.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), needed);
  return wide;
}

// The same two-pass count-then-fill as Widen, with WC_ERR_INVALID_CHARS turning unpaired
// surrogates into a 0 count.
std::optional<std::string> Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string narrow(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, narrow.data(), needed,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace platform::win32
