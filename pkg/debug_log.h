// The diagnostic log: one line per failure, appended to the calling program's path + ".dbg" while
// the log switch is on.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace pkg {

// One argument of a log format: a text (may be null) for %s, or a number for %d and %c.
struct LogArg {
  LogArg(const char* text) : text(text) {}                    // NOLINT: implicit by design
  LogArg(const std::string& text) : text(text.c_str()) {}     // NOLINT
  LogArg(int32_t number) : number(number), isNumber(true) {}  // NOLINT
  const char* text = nullptr;
  int32_t number = 0;
  bool isNumber = false;
};

// Expands format: %s takes a text (null adds nothing), %d a signed number, %c a number's low
// byte, and % before any other character gives that character. A piece that would make the line
// 2048 bytes or longer ends it there, line break and all.
std::string FormatLogLine(std::string_view format, std::initializer_list<LogArg> args);

// Appends FormatLogLine(format, args) to the log file when the log is on. Failures are ignored.
void WriteLog(std::string_view format, std::initializer_list<LogArg> args);

// The message of the recorded error, the first %s of every log line.
const char* RecordedMessage();

// A failure of operation: records code (unless an earlier code of the call is recorded) and logs
// "<operation>:<message>(<detail>)" and CR LF, where the message is that of the code recorded
// first. Without detail the parentheses are left out; an empty operation leaves out "<operation>:",
// and one ending in a space ("addpkg:1 ") is written as it stands. Returns false.
bool Fail(std::string_view operation, int32_t code,
          std::optional<std::string_view> detail = std::nullopt);

}  // namespace pkg
