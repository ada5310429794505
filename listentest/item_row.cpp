// Rows of the composer list and the files they stand for.
#include "listentest/item_row.h"

#include <algorithm>

namespace listentest {

bool IsQuestionCount(const QString& count) {
  // Exactly one character, '1' to '9': "10", " 1" and "" are rejected.
  return count.size() == 1 && count[0] >= QChar('1') && count[0] <= QChar('9');
}

QString KindForCount(const QString& count) {
  // Trimmed, so " 1" counts as short; anything else, "" included, is long.
  return count.trimmed() == QStringLiteral("1") ? kShortDialogue : kLongDialogue;
}

QString RowBase(const ItemRow& row) {
  const QString entry = row.entryPath.trimmed();
  // "a/b.wav" gives "a/b"; an entry of under four characters gives an empty base.
  return entry.left(std::max<qsizetype>(0, entry.size() - 4));
}

QString QuestionTextPath(const ItemRow& row) {
  return RowBase(row) + QStringLiteral("_q") + row.caption.trimmed() + QStringLiteral(".txt");
}

QString AnswerKeyPath(const QString& base) { return base + QStringLiteral("_k.txt"); }

bool IsRecordingPath(const QString& path) {
  // endsWith compares case-sensitively here, so ".WAV" is no recording.
  return path.endsWith(QStringLiteral(".wav")) || path.endsWith(QStringLiteral(".wma"));
}

}  // namespace listentest
