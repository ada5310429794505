// The numbered text of the print preview, the question preview and the answer display: several
// question or answer files in turn, each question heading numbered across all of them.
#pragma once

#include <QStringList>

#include <vector>

#include "listentest/item_row.h"
#include "listentest/test_tables.h"

namespace listentest {

// A line whose trimmed text is exactly "Question:" or "Questions:".
bool IsQuestionHeading(const QString& line);

// The lines of `files` read in turn, up to the first file that cannot be read. A question heading
// becomes "<n>.  " + the line as read, n running from 1 across the files; every other line stays
// as it is; one empty line follows each file.
QStringList NumberFiles(const QStringList& files);

// The question text files of the rows, for the print preview.
QStringList QuestionTextFiles(const std::vector<ItemRow>& rows);

// The answer key files of the first `rowCount` test table entries (at most the tables' size),
// each found from its recording, for the answer display.
QStringList AnswerKeyFiles(const TestTables& tables, int rowCount);

}  // namespace listentest
