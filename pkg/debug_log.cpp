// The diagnostic log file and its line formatter.
#include "pkg/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "pkg/error_codes.h"
#include "pkg/library_state.h"
#include "platform/core/unique_fd.h"
#include "platform/core/user_folders.h"

namespace pkg {

namespace {

// A piece that would bring the line to this length stops formatting, so a finished line holds at
// most 2047 bytes. For example, a line of 2040 bytes followed by a 10-byte %s piece reaches 2050,
// so formatting stops there.
constexpr size_t kLineLimit = 2048;  // a line stays below this many bytes

}  // namespace

// Arguments are used in order, one for each %s, %d or %c, whatever their kind. A %s given a number
// uses up that argument and adds nothing. Once the arguments run out, %s and %d add nothing and %c
// adds a zero byte. For example, "%s:%d" with {"open", 5} gives "open:5".
std::string FormatLogLine(std::string_view format, std::initializer_list<LogArg> args) {
  std::string line;
  const LogArg* next = args.begin();
  const auto take = [&]() -> const LogArg* { return next != args.end() ? next++ : nullptr; };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      line += format[i];
      continue;
    }
    if (++i == format.size()) break;  // a '%' that ends the format ends the line
    const char kind = format[i];
    if (kind == 's' || kind == 'd') {
      const LogArg* arg = take();
      std::string piece;
      if (arg != nullptr && kind == 's' && !arg->isNumber && arg->text != nullptr)
        piece = arg->text;
      if (arg != nullptr && kind == 'd') piece = std::to_string(arg->number);
      if (line.size() + piece.size() >= kLineLimit) break;
      line += piece;
    } else if (kind == 'c') {
      const LogArg* arg = take();
      // The check reserves room for one byte, so the line stays below kLineLimit.
      if (line.size() >= kLineLimit - 1) break;
      line += static_cast<char>(arg != nullptr ? arg->number & 0xFF : 0);
    } else {
      line += kind;
    }
  }
  return line;
}

void WriteLog(std::string_view format, std::initializer_list<LogArg> args) {
  // A log level of 0 means the log is off, so the line is not even formatted.
  if (State().logLevel == 0) return;
  const std::string line = FormatLogLine(format, args);
  // The file is opened for each line in append mode, so every write lands at the current end of
  // the file.
  const std::string logPath = platform::ExecutablePath().string() + ".dbg";
  const platform::UniqueFd fd(
      open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd.IsOpen()) return;
  // One write call keeps the line whole among other appenders.
  [[maybe_unused]] const ssize_t written = write(fd.Get(), line.data(), line.size());
}

const char* RecordedMessage() { return ErrorMessage(State().lastError); }

bool Fail(std::string_view operation, int32_t code, std::optional<std::string_view> detail) {
  SetError(code);
  std::string format;
  // The operation becomes part of the format itself, and a space at its end stands in for the ':'
  // separator.
  if (!operation.empty())
    format = operation.back() == ' ' ? std::string(operation) : std::string(operation) + ':';
  format += detail ? "%s(%s)\r\n" : "%s\r\n";
  // The temporary string lives until the end of this full expression, so the text pointer held by
  // LogArg stays valid for the whole of WriteLog. For example, Fail("PKG_OpenPack", kErrNoFile,
  // "a.pkg"), with that code recorded, logs "PKG_OpenPack:No This File!(a.pkg)" and CR LF.
  WriteLog(format, {RecordedMessage(), std::string(detail.value_or(""))});
  return false;
}

}  // namespace pkg
