// Writing and reading paper texts.
#include "listentest/paper_text.h"

namespace listentest {
namespace {

const QString kPathMarker = QStringLiteral("#1");
const QString kCountMarker = QStringLiteral("#2");
const QString kDifficultyMarker = QStringLiteral("#3");
const QString kNull = QStringLiteral("null");

// An empty kind or difficulty is written as "null" so that no field between markers is blank;
// ParsePaperText gives "null" back as written and does not turn it into an empty string.
QString OrNull(const QString& value) { return value.isEmpty() ? kNull : value; }

}  // namespace

QString ComposePaperRecord(const ItemRow& row, const QString& copyPath) {
  // The caption goes in the count field unchanged. Example: kind "A", copy path "/p/x.wav",
  // caption "3" and an empty difficulty give "A#1/p/x.wav#23#3null#list".
  return OrNull(row.kind) + kPathMarker + copyPath + kCountMarker + row.caption +
         kDifficultyMarker + OrNull(row.difficulty) + kPaperTextMarker;
}

bool IsPaperText(const QString& text) { return text.startsWith(kPaperTextMarker); }

std::vector<PaperRecord> ParsePaperText(const QString& text) {
  std::vector<PaperRecord> records;
  if (!IsPaperText(text)) return records;
  QStringView rest(text);
  for (int pass = 0; pass < kMaxPaperRecords; ++pass) {
    const qsizetype pathStart = rest.indexOf(kPathMarker);
    // On every pass `rest` begins at a "#list" or is empty. An empty rest has no "#1", so the loop
    // ends.
    if (pathStart < 0 || !rest.contains(kPaperTextMarker)) break;
    // Jumping past the first "#1" drops the kind that stands between "#list" and "#1".
    rest = rest.mid(pathStart + kPathMarker.size());
    // The record runs to the next "#list"; what follows it is the next record.
    const qsizetype end = rest.indexOf(kPaperTextMarker);
    const QStringView record = end < 0 ? rest : rest.left(end);
    // The next "#list" is kept in `rest` so that the following pass starts at it. When no "#list"
    // is left, the record runs to the end of the text and the loop stops on the next pass.
    rest = end < 0 ? QStringView() : rest.mid(end);

    const qsizetype countStart = record.indexOf(kCountMarker);
    const QStringView pathPart = countStart < 0 ? record : record.left(countStart);
    const QStringView afterPath =
        countStart < 0 ? QStringView() : record.mid(countStart + kCountMarker.size());
    const qsizetype difficultyStart = afterPath.indexOf(kDifficultyMarker);
    const QStringView countPart = difficultyStart < 0 ? afterPath : afterPath.left(difficultyStart);
    const QStringView difficultyPart =
        difficultyStart < 0 ? QStringView()
                            : afterPath.mid(difficultyStart + kDifficultyMarker.size());
    // Only the path is trimmed. Example: record "/p/x.wav#23#3null" gives path "/p/x.wav", count
    // "3" and difficulty "null".
    records.push_back(
        {pathPart.trimmed().toString(), countPart.toString(), difficultyPart.toString()});
  }
  return records;
}

}  // namespace listentest
