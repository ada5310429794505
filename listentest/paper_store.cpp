// Saved papers on disk.
#include "listentest/paper_store.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include "common/folder_cleanup.h"
#include "listentest/paper_text.h"
#include "listentest/tool_files.h"
#include "platform/core/code_page.h"
#include "platform/core/file_io.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;

// Folders of a paper being saved, or of the paper it replaces, while the replacement happens.
// A "#" never stands in a paper's name, so these are never taken for papers.
const QString kStagingSuffix = QStringLiteral("#saving");
const QString kReplacedSuffix = QStringLiteral("#replaced");

void RemoveTree(const fs::path& folder) { common::DeleteFolderTree(folder); }

bool WriteWholeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// Copies the item sources of one paper into its new folder, giving each distinct source a name
// of its own there.
class SourceCopier {
 public:
  explicit SourceCopier(fs::path staging) : m_staging(std::move(staging)) {}

  // The file name the row's source has in the paper folder, after copying it (with a loose
  // recording's text files) when it exists. False when an existing source cannot be copied.
  bool Copy(const ItemRow& row, QString& copyName, QString& error) {
    const fs::path source = ToPath(row.sourcePath);
    std::error_code failure;
    const bool exists = fs::is_regular_file(source, failure);
    const fs::path key = exists ? fs::weakly_canonical(source, failure) : source;
    if (const auto known = m_names.find(key); known != m_names.end()) {
      copyName = known->second;
      return true;
    }
    copyName = FreeName(ToText(source.filename()));
    m_names[key] = copyName;
    m_taken.push_back(copyName);
    if (!exists) return true;
    if (!CopyFile(source, copyName, error)) return false;
    // A loose recording is not a package: its texts lie beside it and must travel with it.
    if (ToText(source.extension()) != QStringLiteral(".pkg")) {
      const QString stem = copyName.left(copyName.size() - 4);
      const struct {
        QString from, to;
      } texts[] = {{QuestionTextPath(row), stem + "_q" + row.caption.trimmed() + ".txt"},
                   {AnswerKeyPath(row), AnswerKeyPath(stem)}};
      for (const auto& text : texts) {
        const std::optional<fs::path> found = FindFileNoCase(ToPath(text.from));
        if (found && !CopyFile(*found, text.to, error)) return false;
      }
    }
    return true;
  }

 private:
  // `name`, or "stem (2).ext", "stem (3).ext", ... when another source has taken it.
  QString FreeName(const QString& name) const {
    const fs::path asPath = ToPath(name);
    const QString stem = ToText(asPath.stem());
    const QString extension = ToText(asPath.extension());
    QString candidate = name;
    for (int number = 2; m_taken.contains(candidate); ++number)
      candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension);
    return candidate;
  }

  bool CopyFile(const fs::path& from, const QString& toName, QString& error) const {
    std::error_code failure;
    fs::copy_file(from, m_staging / ToPath(toName), fs::copy_options::skip_existing, failure);
    if (!failure) return true;
    error = QStringLiteral("无法复制文件 %1：%2")
                .arg(ToText(from), QString::fromStdString(failure.message()));
    return false;
  }

  fs::path m_staging;
  std::map<fs::path, QString> m_names;
  QStringList m_taken;
};

}  // namespace

bool PaperStore::EnsureFolder() const {
  std::error_code error;
  fs::create_directories(m_papers, error);
  return fs::is_directory(m_papers, error);
}

std::optional<QString> PaperStore::NameProblem(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed == QStringLiteral(".") || trimmed == QStringLiteral("..") || trimmed.contains('/') ||
      trimmed.contains('\\') || trimmed.contains('#'))
    return QStringLiteral("试卷名称不能含有“/”“\\”或“#”，也不能是“.”或“..”，请换一个名称！");
  return std::nullopt;
}

QStringList PaperStore::PaperNames() const {
  QStringList names;
  std::error_code error;
  fs::directory_iterator entries(m_papers, error);
  if (error) return names;
  for (const auto& entry : entries) {
    const QString name = ToText(entry.path().filename());
    if (entry.is_directory(error) && !name.contains('#')) names << name;
  }
  names.sort();
  return names;
}

bool PaperStore::Exists(const QString& name) const {
  std::error_code error;
  return fs::exists(PaperFolder(name), error);
}

fs::path PaperStore::PaperFolder(const QString& name) const { return m_papers / ToPath(name); }

bool PaperStore::Save(const QString& name, const std::vector<ItemRow>& rows, QString& error) const {
  const fs::path folder = PaperFolder(name);
  const fs::path staging = PaperFolder(name + kStagingSuffix);
  const fs::path replaced = PaperFolder(name + kReplacedSuffix);
  RemoveTree(staging);
  std::error_code failure;
  if (!EnsureFolder() || !fs::create_directory(staging, failure)) {
    error = QStringLiteral("无法创建文件夹 %1").arg(ToText(folder));
    return false;
  }
  SourceCopier copier(staging);
  QString text = kPaperTextMarker;
  for (const ItemRow& row : rows) {
    QString copyName;
    if (!copier.Copy(row, copyName, error)) {
      RemoveTree(staging);
      return false;
    }
    text += ComposePaperRecord(row, ToText(folder / ToPath(copyName)));
  }
  if (!WriteWholeFile(staging / ToPath(name + ".txt"), text.toStdString())) {
    error = QStringLiteral("无法写入试卷文件 %1").arg(ToText(folder / ToPath(name + ".txt")));
    RemoveTree(staging);
    return false;
  }

  // The complete new paper takes the old one's place; the old one goes only after that.
  RemoveTree(replaced);
  std::error_code existsError;
  const bool hadOld = fs::exists(folder, existsError);
  std::error_code moveError;
  if (hadOld) fs::rename(folder, replaced, moveError);
  if (!moveError) {
    fs::rename(staging, folder, moveError);
    std::error_code ignored;
    if (moveError && hadOld) fs::rename(replaced, folder, ignored);
  }
  if (existsError || moveError) {
    RemoveTree(staging);
    error = QStringLiteral("无法保存试卷 %1").arg(ToText(folder));
    return false;
  }
  RemoveTree(replaced);
  return true;
}

std::optional<QString> PaperStore::ReadPaperText(const QString& name) const {
  std::string bytes;
  if (platform::ReadWholeFile(PaperFolder(name) / ToPath(name + ".txt"), kMaxToolTextBytes,
                              bytes) != platform::ReadFileStatus::kOk)
    return std::nullopt;
  // Papers written on the original systems are in the ANSI code page; ours are UTF-8.
  const QString text = QString::fromStdString(platform::DecodeTextFile(bytes));
  const auto lineEnd =
      std::find_if(text.begin(), text.end(), [](QChar c) { return c == '\r' || c == '\n'; });
  return QString(text.begin(), lineEnd - text.begin()).trimmed();
}

bool PaperStore::Remove(const QString& name) const {
  const fs::path folder = PaperFolder(name);
  std::error_code error;
  if (!fs::exists(folder, error)) return false;
  RemoveTree(folder);
  return !fs::exists(folder, error);
}

}  // namespace listentest
