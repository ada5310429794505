// Fuzz target for the paper text reader: paper texts come from the clipboard and from paper files
// anyone can edit. The reader must not crash, must read at most 51 records, and each record's
// fields must come from the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "listentest/paper_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMaxInputSize = 64 * 1024;
  if (size > kMaxInputSize) return 0;
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::vector<listentest::PaperRecord> records = listentest::ParsePaperText(text);
  if (records.size() > static_cast<size_t>(listentest::kMaxPaperRecords)) std::abort();
  if (!records.empty() && !listentest::IsPaperText(text)) std::abort();
  for (const listentest::PaperRecord& record : records) {
    if (record.path != record.path.trimmed()) std::abort();
    if (!text.contains(record.path) || !text.contains(record.count) ||
        !text.contains(record.difficulty))
      std::abort();
    if (record.path.contains(QStringLiteral("#2")) || record.count.contains(QStringLiteral("#3")))
      std::abort();
  }
  return 0;
}
