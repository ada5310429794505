// Taking a file as a listening item.
#include "listentest/item_intake.h"

#include <QStringList>

#include <algorithm>
#include <system_error>

#include "listentest/tool_files.h"

namespace listentest {
namespace {

// The number of questions of the entry's question text: the N of the first (in name order) file
// "<base>_q<N>.txt" beside the entry, names compared without regard to case. The number is read
// at its own place in the name, so a base that holds a "." does not shift it.
std::optional<QString> FindQuestionCount(const QString& entry) {
  const std::filesystem::path entryPath = ToPath(entry);
  const QString stem = ToText(entryPath.filename()).chopped(4);
  const QString prefix = stem + QStringLiteral("_q");
  const QString suffix = QStringLiteral(".txt");
  QStringList counts;
  std::error_code error;
  std::filesystem::directory_iterator entries(entryPath.parent_path(), error);
  if (error) return std::nullopt;
  for (const auto& file : entries) {
    const QString name = ToText(file.path().filename());
    if (name.size() != prefix.size() + 1 + suffix.size()) continue;
    if (!name.startsWith(prefix, Qt::CaseInsensitive) ||
        !name.endsWith(suffix, Qt::CaseInsensitive))
      continue;
    if (!file.is_regular_file(error)) continue;
    counts << name.mid(prefix.size(), 1);
  }
  counts.sort();
  const auto valid = std::find_if(counts.begin(), counts.end(), IsQuestionCount);
  if (valid == counts.end()) return std::nullopt;
  return *valid;
}

}  // namespace

std::optional<ItemRow> TakeItem(const QString& file, ItemUnpacker& unpacker) {
  const std::optional<QString> entry = unpacker.Unpack(file);
  if (!entry || !IsRecordingPath(*entry)) return std::nullopt;
  const std::optional<QString> count = FindQuestionCount(*entry);
  if (!count) return std::nullopt;
  return ItemRow{*count, file, KindForCount(*count), kCustomDifficulty, *entry};
}

}  // namespace listentest
