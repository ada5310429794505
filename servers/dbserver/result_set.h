// The records a query found, held whole so that any range can be fetched any number of times, and
// the bulk reply built from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbserver {

class ResultSet {
 public:
  explicit ResultSet(int32_t columnCount = 0) : m_columnCount(columnCount) {}

  // Values of one record are appended in column order; a record is complete after columnCount
  // values. A NULL value has no bytes.
  void AppendValue(std::string_view bytes) {
    m_cells.push_back({m_data.size(), static_cast<int64_t>(bytes.size())});
    m_data.append(bytes);
  }
  void AppendNull() { m_cells.push_back({m_data.size(), -1}); }

  int32_t ColumnCount() const { return m_columnCount; }
  int64_t RowCount() const {
    return m_columnCount == 0 ? 0 : static_cast<int64_t>(m_cells.size()) / m_columnCount;
  }
  bool IsNull(int64_t row, int32_t column) const { return Cell(row, column).length < 0; }
  std::string_view Value(int64_t row, int32_t column) const;
  // Memory the records take, for the server's budget.
  size_t MemoryBytes() const { return m_data.size() + m_cells.size() * sizeof(CellRef); }

 private:
  struct CellRef {
    size_t offset;
    int64_t length;  // -1 for NULL
  };
  const CellRef& Cell(int64_t row, int32_t column) const {
    return m_cells[static_cast<size_t>(row * m_columnCount + column)];
  }
  int32_t m_columnCount;
  std::vector<CellRef> m_cells;
  std::string m_data;
};

struct BulkRequest {
  std::vector<int32_t> fields;  // column numbers from 0, in the order wanted
  int32_t recordStart = 0;      // record number from 0
  int32_t recordNum = 0;
  int32_t capacity = 0;  // the largest reply body the client accepts
  // Texts put before and after every non-NULL value (BulkGetRecordEx); empty for BulkGetRecord.
  std::string begin;
  std::string end;
};

// The bulk reply body: n, dataLength, n x fields entries, data area. Returns as many whole records
// as fit in the capacity; on a bad field number, a negative start or a first record that cannot
// fit, the body is the code kFetchError and a dataLength of 0.
std::string EncodeBulkReply(const ResultSet& result, const BulkRequest& request);

}  // namespace dbserver
