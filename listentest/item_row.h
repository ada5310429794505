// One listening item as a row of the composer list, and the files a row stands for.
#pragma once

#include <QString>

namespace listentest {

inline const QString kShortDialogue = QStringLiteral("短对话");
inline const QString kLongDialogue = QStringLiteral("长对话");
inline const QString kCustomDifficulty = QStringLiteral("自定义");

struct ItemRow {
  QString caption;     // the number of questions: one character, "1" for a short dialogue
  QString sourcePath;  // the package the item was taken from, or the loose recording itself
  QString kind;        // kShortDialogue or kLongDialogue
  QString difficulty;  // kCustomDifficulty when taken by the user; as stored in a paper
  QString entryPath;   // the recording in the unpack folder (or the loose recording)

  bool operator==(const ItemRow&) const = default;
};

// A number of questions the test can run: exactly one digit from 1 to 9. (The timed test counts
// 5 s per question; "0" would never end a phase and a non-digit has no length at all.)
bool IsQuestionCount(const QString& count);

// The kind of dialogue for a number of questions: short for "1", long otherwise.
QString KindForCount(const QString& count);

// The recording's path less its four-character extension: the stem of the item's text files.
QString RowBase(const ItemRow& row);
// base + "_q" + the trimmed number of questions + ".txt"
QString QuestionTextPath(const ItemRow& row);
// base + "_k.txt"
QString AnswerKeyPath(const QString& base);
inline QString AnswerKeyPath(const ItemRow& row) { return AnswerKeyPath(RowBase(row)); }

// The recording types the player is given: ".wav" and ".wma", in lower case exactly.
bool IsRecordingPath(const QString& path);

}  // namespace listentest
