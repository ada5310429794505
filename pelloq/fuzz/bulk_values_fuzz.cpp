// Feeds arbitrary server replies and page texts to the recordset's readers: a bulk result whose
// entries and data come from the input, and QueryID texts and field lists made of it. Nothing
// may read outside the buffers, and every value must respect the length limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "pelloq/bulk_result.h"
#include "pelloq/gb_big5.h"
#include "pelloq/query_id_text.h"

namespace {

constexpr size_t kMaxInputSize = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInputSize) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Page texts.
  if (const auto queryId = pelloq::ParseQueryId(text)) {
    const std::string formatted = pelloq::FormatQueryId(*queryId);
    const auto again = pelloq::ParseQueryId(formatted);
    if (!again || again->handle != queryId->handle || again->recordCount != queryId->recordCount ||
        again->tag != queryId->tag)
      __builtin_trap();
  }
  if (const auto fields = pelloq::ParseFieldList(text, 256))
    if (fields->empty() || fields->size() > 256) __builtin_trap();

  // A reply: the first two bytes choose the shape, the rest fills entries and then data.
  const int32_t recordNum = 1 + data[0] % 4;
  const int32_t fieldCount = 1 + data[1] % 4;
  const auto result = pelloq::BulkResult::Create(recordNum, fieldCount);
  if (!result) __builtin_trap();
  const std::string_view reply = text.substr(2);
  const size_t entryBytes = std::min(reply.size(), result->Entries().size_bytes());
  std::memcpy(result->Entries().data(), reply.data(), entryBytes);
  const std::string_view values = reply.substr(entryBytes);
  std::memcpy(result->Data().data(), values.data(), std::min(values.size(), result->Data().size()));
  result->SetReturnedRecords(recordNum);
  for (int32_t row = -1; row <= recordNum; ++row) {
    for (int32_t column = -1; column <= fieldCount; ++column) {
      std::string value = result->FieldValue(column, row);
      if (value.size() >= pelloq::BulkResult::kMaxValueLength) __builtin_trap();
      pelloq::GbToBig5(value);
      pelloq::Big5ToGb(value);
    }
  }
  return 0;
}
