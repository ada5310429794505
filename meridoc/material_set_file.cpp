// Reading and writing material-set files.
#include "meridoc/material_set_file.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/code_page.h"
#include "platform/core/file_io.h"

namespace meridoc {
namespace {

// The separator between a name and its location. ParseMaterialSet cuts at its first occurrence, so
// a location may itself hold "@@" but a name cannot.
const QString kSeparator = QStringLiteral("@@");

}  // namespace

std::vector<MaterialEntry> ParseMaterialSet(const QString& text) {
  std::vector<MaterialEntry> entries;
  qsizetype start = 0;
  // Walks the text one line at a time, and the last line needs no newline. Example: "a@@b\r\nc"
  // gives the line "a@@b" with its CR chopped, which yields {a, b}; the line "c" has no separator
  // and is skipped.
  while (start < text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = text.size();
    QStringView line = QStringView(text).mid(start, end - start);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype cut = line.indexOf(kSeparator);
    if (cut >= 0)
      entries.push_back({line.left(cut).toString(), line.mid(cut + kSeparator.size()).toString()});
    // Stepping past a final newline ends the loop, so a trailing line end adds no empty line.
    start = end + 1;
  }
  return entries;
}

std::optional<std::vector<MaterialEntry>> ReadMaterialSet(const std::filesystem::path& file,
                                                          QString& error) {
  std::error_code sizeError;
  // The size is asked before the stream opens. A failure of either step gives the same read error.
  const uintmax_t size = std::filesystem::file_size(file, sizeError);
  std::ifstream in(file, std::ios::binary);
  if (sizeError || !in) {
    error = QStringLiteral("无法读取文件 ") + QString::fromStdString(file.string());
    return std::nullopt;
  }
  // The size is refused before anything is allocated, because the buffer below is sized from it.
  if (size > kMaxMaterialSetBytes) {
    error = QStringLiteral("素材集文件太大: ") + QString::fromStdString(file.string());
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Trimming to gcount keeps only the bytes actually read, so a short read is not an error; only
  // bad() is.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) {
    error = QStringLiteral("无法读取文件 ") + QString::fromStdString(file.string());
    return std::nullopt;
  }
  return ParseMaterialSet(QString::fromStdString(platform::DecodeTextFile(bytes)));
}

bool WriteMaterialSet(const std::filesystem::path& file, const std::vector<MaterialEntry>& entries,
                      QString& error) {
  std::string text;
  for (const MaterialEntry& entry : entries) {
    // Each entry becomes one CR LF line. toStdString yields UTF-8, and the whole text is converted
    // to the code page in one step afterwards.
    text += (entry.name + kSeparator + entry.location).toStdString();
    text += "\r\n";
  }
  // One unmappable character fails the whole write before anything on disk is touched.
  const std::optional<std::string> ansi = platform::Utf8ToAnsi(text);
  if (!ansi) {
    error = QStringLiteral("素材集中有无法保存的字符");
    return false;
  }
  // A new file renamed over the old entry: a planted link is replaced, not followed.
  std::filesystem::path temporary = file;
  temporary += ".tmp-XXXXXX";
  std::string pattern = temporary.string();
  // mkstemp replaces the six X's of `pattern` in place. From here on, `pattern` holds the real
  // temporary name that rename and unlink use. Creating it next to `file` keeps the rename within
  // one directory.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = QStringLiteral("无法写入文件 ") + QString::fromStdString(file.string());
    return false;
  }
  const bool written = platform::WriteAll(fd, *ansi);
  // mkstemp creates the file with mode 0600; this gives the saved set ordinary read permissions.
  fchmod(fd, 0644);
  const bool closed = close(fd) == 0;
  // The rename is tried only after both the write and the close succeed. On any failure the
  // temporary file is removed and `file` is left as it was.
  if (!written || !closed || std::rename(pattern.c_str(), file.c_str()) != 0) {
    unlink(pattern.c_str());
    error = QStringLiteral("无法写入文件 ") + QString::fromStdString(file.string());
    return false;
  }
  return true;
}

QString MaterialSetFileName(const QString& typed) {
  // Only the last path component is checked, so a dot in a folder name does not count.
  // "dir.v2/set" gets ".med", while "set.txt" stays as typed.
  if (QFileInfo(typed).fileName().contains(QLatin1Char('.'))) return typed;
  return typed + QStringLiteral(".med");
}

}  // namespace meridoc
