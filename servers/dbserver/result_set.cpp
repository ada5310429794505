// Held query results and the bulk fetch reply.
#include "servers/dbserver/result_set.h"

#include "servers/dbserver/wire_buffer.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {

// A NULL cell gives the same empty view as an empty value, and only IsNull tells them apart. The
// view points into m_data and can dangle after a later append.
std::string_view ResultSet::Value(int64_t row, int32_t column) const {
  const CellRef& cell = Cell(row, column);
  if (cell.length < 0) return {};
  return std::string_view(m_data).substr(cell.offset, static_cast<size_t>(cell.length));
}

namespace {

std::string FetchError() {
  WireWriter out;
  out.I32(kFetchError).I32(0);
  return std::move(out.Body());
}

}  // namespace

std::string EncodeBulkReply(const ResultSet& result, const BulkRequest& request) {
  const size_t fieldCount = request.fields.size();
  if (fieldCount == 0 || request.recordStart < 0) return FetchError();
  for (const int32_t field : request.fields) {
    if (field < 0 || field >= result.ColumnCount()) return FetchError();
  }
  // A zero or negative capacity becomes 0, so not even the first record fits and the reply is
  // kFetchError.
  const size_t capacity = request.capacity > 0 ? static_cast<size_t>(request.capacity) : 0;
  const size_t markBytes = request.begin.size() + request.end.size();

  WireWriter entries;
  std::string data;
  int32_t n = 0;
  // A start past the last row, or a recordNum of 0 or less, is not an error: the reply has n = 0
  // and only its 8-byte header.
  for (int64_t row = request.recordStart; row < result.RowCount() && n < request.recordNum; ++row) {
    size_t recordBytes = 8 * fieldCount;
    for (const int32_t field : request.fields) {
      if (!result.IsNull(row, field)) recordBytes += result.Value(row, field).size() + markBytes;
    }
    // The 8 is for n and dataLength, and a record costs 8 per field plus each non-NULL value with
    // its marks. For 2 fields holding "ab" and NULL, with begin "[" and end "]", 8 + 16 + 4 = 28
    // must fit. Only a first record that doesn't fit is an error; a later one just ends the reply.
    if (8 + entries.Body().size() + data.size() + recordBytes > capacity) {
      if (n == 0) return FetchError();
      break;
    }
    for (const int32_t field : request.fields) {
      if (result.IsNull(row, field)) {
        entries.I32(-1).I32(-1);
        continue;
      }
      const std::string_view value = result.Value(row, field);
      entries.I32(static_cast<int32_t>(data.size()))
          .I32(static_cast<int32_t>(value.size() + markBytes));
      data.append(request.begin).append(value).append(request.end);
    }
    ++n;
  }
  WireWriter out;
  out.I32(n).I32(static_cast<int32_t>(data.size())).Bytes(entries.Body()).Bytes(data);
  return std::move(out.Body());
}

}  // namespace dbserver
