// The request log file.
#include "servers/dbserver/server_log.h"

#include <algorithm>

namespace dbserver {

// A failing create_directories is not reported by itself; it shows up as the open failing, and the
// constructor throws. Append mode keeps lines from earlier runs.
ServerLog::ServerLog(std::filesystem::path folder, bool on)
    : m_folder(std::move(folder)), m_on(on) {
  std::error_code ec;
  std::filesystem::create_directories(m_folder, ec);
  m_out.open(m_folder / kLogFileName, std::ios::app | std::ios::binary);
  if (!m_out)
    throw std::runtime_error("cannot open the log file " + (m_folder / kLogFileName).string());
}

void ServerLog::Write(std::string_view line) {
  if (!m_on) return;
  std::string text(line);
  // Turning CR and LF into blanks keeps one request per line, which LineCount and Line count on.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  m_out << text << '\n';
  m_out.flush();
}

std::optional<std::filesystem::path> ServerLog::Resolve(std::string_view fileName) const {
  if (fileName.empty()) return m_folder / kLogFileName;
  // A bare name does not start with '.', is longer than 4 bytes, ends in ".log", and has no slash,
  // backslash or control byte. "old.log" passes; ".log", "../x.log" and "a/b.log" do not.
  const bool bare = fileName.front() != '.' && fileName.size() > 4 &&
                    fileName.substr(fileName.size() - 4) == ".log" &&
                    std::none_of(fileName.begin(), fileName.end(), [](char c) {
                      return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
                    });
  if (!bare) return std::nullopt;
  std::filesystem::path path = m_folder / std::string(fileName);
  std::error_code ec;
  // The name must already be a regular file. A directory, a missing name or an error from the
  // check gives nullopt.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<int32_t> ServerLog::LineCount(std::string_view fileName) {
  const std::optional<std::filesystem::path> path = Resolve(fileName);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  int32_t count = 0;
  std::string line;
  while (std::getline(in, line)) ++count;
  return count;
}

std::optional<std::string> ServerLog::Line(std::string_view fileName, int32_t lineNo,
                                           size_t maxBytes) {
  if (lineNo < 0) return std::nullopt;
  const std::optional<std::filesystem::path> path = Resolve(fileName);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::string line;
  for (int32_t i = 0; i <= lineNo; ++i) {
    if (!std::getline(in, line)) return std::nullopt;
  }
  if (line.size() > maxBytes) line.resize(maxBytes);
  return line;
}

}  // namespace dbserver
