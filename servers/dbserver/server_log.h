// The server's log file: one line per request while the log is on, readable again through the
// log requests. Clients name a log file by its bare name within the log folder; nothing else of the
// file system can be named.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace dbserver {

inline constexpr const char* kLogFileName = "dbserver.log";

class ServerLog {
 public:
  // Appends to <folder>/dbserver.log, creating the folder when needed.
  ServerLog(std::filesystem::path folder, bool on);

  bool IsOn() const { return m_on; }
  void SetOn(bool on) { m_on = on; }
  // Appends one line when the log is on (line breaks in it become blanks).
  void Write(std::string_view line);

  // The file a client names: empty for the current log, else a bare "*.log" name in the folder.
  std::optional<std::filesystem::path> Resolve(std::string_view fileName) const;
  // Number of lines of the named log file; nullopt when it cannot be named or read.
  std::optional<int32_t> LineCount(std::string_view fileName);
  // Line `lineNo` (from 0), cut to `maxBytes`; nullopt when there is no such line.
  std::optional<std::string> Line(std::string_view fileName, int32_t lineNo, size_t maxBytes);

 private:
  std::filesystem::path m_folder;
  std::ofstream m_out;
  bool m_on;
};

}  // namespace dbserver
