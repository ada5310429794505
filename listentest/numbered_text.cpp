// Numbered texts for previews and answers.
#include "listentest/numbered_text.h"

#include <algorithm>

#include "listentest/tool_files.h"

namespace listentest {

bool IsQuestionHeading(const QString& line) {
  const QString trimmed = line.trimmed();
  // Only these two headings, after trimming, are numbered.
  return trimmed == QStringLiteral("Question:") || trimmed == QStringLiteral("Questions:");
}

QStringList NumberFiles(const QStringList& files) {
  QStringList lines;
  int number = 1;
  for (const QString& file : files) {
    const std::optional<QString> text = ReadTextFile(file);
    // The first file that cannot be read ends the whole text; files after it are left out.
    if (!text) break;
    for (const QString& line : SplitLines(*text)) {
      if (IsQuestionHeading(line))
        lines << QString::number(number++) + QStringLiteral(".  ") + line;
      else
        lines << line;
    }
    // A blank line separates one file's text from the next.
    lines << QString();
  }
  return lines;
}

QStringList QuestionTextFiles(const std::vector<ItemRow>& rows) {
  QStringList files;
  for (const ItemRow& row : rows) files << QuestionTextPath(row);
  return files;
}

QStringList AnswerKeyFiles(const TestTables& tables, int rowCount) {
  QStringList files;
  // At most the table's size; a negative row count gives no files.
  const int count = std::clamp(rowCount, 0, kTestTableSize);
  for (int i = 0; i < count; ++i) {
    const QString& audio = tables.audio[static_cast<size_t>(i)];
    // An entry never filled has no answer key: the text stops there.
    if (audio.size() <= 4) break;
    files << AnswerKeyPath(audio.chopped(4));
  }
  return files;
}

}  // namespace listentest
