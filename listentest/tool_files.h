// The places the listening test tool reads and writes, and the file look-ups it shares: host
// paths as text, names found without regard to case, and text files in either encoding.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace listentest {

struct ToolFolders {
  std::filesystem::path unpack;  // each item package is unpacked into a numbered folder in here
  std::filesystem::path papers;  // the papers folder: one sub-folder per saved paper
  std::filesystem::path data;    // prompt sounds and help (read-only); empty when not installed
  // Keeps the folder "添加试题" last took a file from; empty: kept for one run only.
  std::filesystem::path itemFolderState = {};
};

// unpack: "c:\temp\pack\" under the per-user root; papers: "user" in the tool's writable data
// folder; data: the installed data folder of "listentest"; the item folder's state file beside
// the papers folder.
ToolFolders DefaultToolFolders();

// Host paths are UTF-8 on this system; the tool keeps them as QString, as the list shows them.
inline std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(text.toStdString());
}
inline QString ToText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// The existing file `path` names, its file name compared without regard to case as the original
// platform's file system does; the exact name wins. nullopt when there is none.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& path);
inline bool FileExistsNoCase(const QString& path) {
  return FindFileNoCase(ToPath(path)).has_value();
}

// Question texts, answer keys and paper lists are small; a larger file is not one of them.
inline constexpr size_t kMaxToolTextBytes = 16 << 20;

// A text file's content: UTF-8 when its bytes are valid UTF-8 (a BOM dropped), else the ANSI code
// page, as question texts and answer keys made on the original systems are. Looked up without
// regard to case. nullopt when it cannot be read or is larger than kMaxToolTextBytes.
std::optional<QString> ReadTextFile(const QString& path);

// Splits a text into lines at CR LF, LF or CR, as a text file is read line by line; a line break at
// the very end does not start another line.
QStringList SplitLines(const QString& text);

}  // namespace listentest
