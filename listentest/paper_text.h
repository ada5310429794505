// The text form of a test paper, one line:
//   "#list" { kind "#1" path "#2" count "#3" difficulty "#list" }
// with no escaping: a field holding a marker cannot be read back.
#pragma once

#include <QString>

#include <vector>

#include "listentest/item_row.h"

namespace listentest {

inline const QString kPaperTextMarker = QStringLiteral("#list");
// A paper text is read for at most this many records; the test tables hold as many items.
inline constexpr int kMaxPaperRecords = 51;

struct PaperRecord {
  QString path;        // trimmed
  QString count;       // as written
  QString difficulty;  // as written
  bool operator==(const PaperRecord&) const = default;
};

// One record for `row`, whose item's copy lies at `copyPath`. An empty kind or difficulty is
// written as "null".
QString ComposePaperRecord(const ItemRow& row, const QString& copyPath);

// True when `text` begins with "#list".
bool IsPaperText(const QString& text);

// The records of a paper text, at most kMaxPaperRecords; none when the text does not begin with
// "#list". The kind written before "#1" is not read. A record lacking "#2" or "#3" before the
// next "#list" gives empty fields for what is missing.
std::vector<PaperRecord> ParsePaperText(const QString& text);

}  // namespace listentest
