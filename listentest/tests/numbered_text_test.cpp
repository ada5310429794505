// Numbered texts of the previews and the answer display.
#include "listentest/numbered_text.h"

#include <gtest/gtest.h>

#include "listentest/tool_files.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Each heading gets "N.  " in front with its own spacing kept, and numbering continues across
// files: 1 in a, 2 and 3 in b. "question:" in lowercase and "Question: 1" stay unnumbered. CR/LF
// endings are dropped, and an empty line follows each file.
TEST(NumberedText, HeadingsAreNumberedAcrossFilesWithABlankLineAfterEach) {
  TempDir folder;
  WriteFileBytes(folder / "a_q1.txt", "Question:\r\nWhere are they?\r\n");
  WriteFileBytes(folder / "b_q2.txt",
                 "Questions:\nWhat time is it?\n  Question:  \nQuestion: 1\nquestion:\n");
  const QStringList lines = NumberFiles({ToText(folder / "a_q1.txt"), ToText(folder / "b_q2.txt")});
  EXPECT_EQ(lines, QStringList({"1.  Question:", "Where are they?", "",
                                "2.  Questions:", "What time is it?",
                                "3.    Question:  ", "Question: 1", "question:", ""}));
}

// Reading stops at the missing b.txt, so c.txt is never numbered. A single unreadable file gives
// an empty list.
TEST(NumberedText, StopsBeforeTheFirstFileThatCannotBeRead) {
  TempDir folder;
  WriteFileBytes(folder / "a.txt", "Question:\nA\n");
  WriteFileBytes(folder / "c.txt", "Question:\nC\n");
  EXPECT_EQ(
      NumberFiles({ToText(folder / "a.txt"), ToText(folder / "b.txt"), ToText(folder / "c.txt")}),
      QStringList({"1.  Question:", "A", ""}));
  EXPECT_TRUE(NumberFiles({ToText(folder / "b.txt")}).isEmpty());
}

// Each answer key is the recording path with its extension replaced by "_k.txt", so b.wma gives
// b_k.txt. Rows without a recording add nothing, and lastIndex does not cap the count. With every
// recording set, asking for 200 gives the table size of 51.
TEST(NumberedText, AnswerKeysFollowTheRecordingsForAsManyRowsAsAsked) {
  TestTables tables;
  tables.audio[0] = "/u/a.wav";
  tables.audio[1] = "/u/b.wma";
  tables.lastIndex = 1;
  EXPECT_EQ(AnswerKeyFiles(tables, 1), QStringList({"/u/a_k.txt"}));
  EXPECT_EQ(AnswerKeyFiles(tables, 5), QStringList({"/u/a_k.txt", "/u/b_k.txt"}));
  EXPECT_TRUE(AnswerKeyFiles(tables, 0).isEmpty());
  for (QString& audio : tables.audio) audio = "/u/x.wav";
  EXPECT_EQ(AnswerKeyFiles(tables, 200).size(), kTestTableSize);
}

}  // namespace
}  // namespace listentest
