// The tool's folders and file look-ups.
#include "listentest/tool_files.h"

#include <QStringList>

#include <system_error>

#include "platform/core/code_page.h"
#include "platform/core/file_io.h"
#include "platform/core/user_folders.h"

namespace listentest {

// The unpack and installed data folders fall back to an empty path when the platform gives none,
// so callers must treat an empty path as unavailable. Both writable entries start from the same
// "listentest" folder, which puts the item-folder state beside "user".
ToolFolders DefaultToolFolders() {
  ToolFolders folders;
  folders.unpack = platform::MapDrivePath("c:\\temp\\pack\\").value_or(std::filesystem::path());
  folders.papers = platform::WritableDataFolder("listentest") / "user";
  folders.data = platform::InstalledDataFolder("listentest").value_or(std::filesystem::path());
  folders.itemFolderState = platform::WritableDataFolder("listentest") / "item-folder";
  return folders;
}

std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& path) {
  std::error_code error;
  // Without this check, an empty path would scan the current folder for an empty name.
  if (path.empty()) return std::nullopt;
  // The exact name is tried first, so it wins when several case variants exist. Errors go into
  // `error` instead of being thrown.
  if (std::filesystem::is_regular_file(path, error)) return path;
  // A bare file name has no parent, so it is looked for in the current folder.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const QString wanted = ToText(path.filename());
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (const auto& entry : entries) {
    // Folders, and entries whose type cannot be read, are skipped. Among several case variants
    // with no exact match, the first one in iteration order is returned.
    if (!entry.is_regular_file(error)) continue;
    if (ToText(entry.path().filename()).compare(wanted, Qt::CaseInsensitive) == 0)
      return entry.path();
  }
  return std::nullopt;
}

std::optional<QString> ReadTextFile(const QString& path) {
  const std::optional<std::filesystem::path> found = FindFileNoCase(ToPath(path));
  if (!found) return std::nullopt;
  std::string bytes;
  // Unreadable files, and files over kMaxToolTextBytes, both give nullopt.
  if (platform::ReadWholeFile(*found, kMaxToolTextBytes, bytes) != platform::ReadFileStatus::kOk)
    return std::nullopt;
  // QString::fromStdString reads the decoded bytes as UTF-8.
  return QString::fromStdString(platform::DecodeTextFile(bytes));
}

QStringList SplitLines(const QString& text) {
  QString normalised = text;
  // CR LF must be replaced before the lone CRs; otherwise each "\r\n" would become two breaks and
  // add an empty line.
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace('\r', '\n');
  QStringList lines = normalised.split('\n');
  // Only one trailing empty entry is removed: "a\n\n" splits into a, "", "" and ends as a, "",
  // which keeps the blank last line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace listentest
