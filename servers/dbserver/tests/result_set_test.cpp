// The bulk reply built from held records.
#include "servers/dbserver/result_set.h"

#include <gtest/gtest.h>

#include "servers/dbserver/wire_buffer.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

// 3 columns x 4 records; column 2 of record 2 is NULL.
ResultSet Sample() {
  // Column 1 holds r copies of 'x', so its lengths run 0, 1, 2, 3 across the four records.
  ResultSet result(3);
  for (int r = 0; r < 4; ++r) {
    result.AppendValue("r" + std::to_string(r) + "c0");
    result.AppendValue(std::string(static_cast<size_t>(r), 'x'));  // "" for record 0
    if (r == 2) {
      result.AppendNull();
    } else {
      result.AppendValue("r" + std::to_string(r) + "c2");
    }
  }
  return result;
}

// Mirrors the reply: a record count, a data length, one (offset, length) pair per returned value,
// then the data block the pairs point into.
struct Decoded {
  int32_t n = 0;
  int32_t dataLength = 0;
  std::vector<std::pair<int32_t, int32_t>> entries;
  std::string data;
};

Decoded Decode(const std::string& body, size_t fieldCount) {
  WireReader in(body);
  Decoded out;
  out.n = in.I32();
  out.dataLength = in.I32();
  // The entry count comes from `n`, so a reply whose first word is zero or negative reads no
  // entries.
  for (int32_t i = 0; i < out.n * static_cast<int32_t>(fieldCount); ++i) {
    const int32_t offset = in.I32();
    out.entries.emplace_back(offset, in.I32());
  }
  // Whatever follows the entries is taken as the data block, so `dataLength` can be checked
  // against its real size.
  out.data = std::string(in.Bytes(in.Remaining()));
  EXPECT_TRUE(in.Ok());
  return out;
}

std::string ValueAt(const Decoded& d, size_t index) {
  const auto [offset, length] = d.entries.at(index);
  // A negative offset or length marks NULL.
  if (offset < 0 || length < 0) return "<NULL>";
  return d.data.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

// Fields {2, 0, 1} over records 1 and 2: entry 2 is record 1, column 1, which is "x". Entry 3 is
// record 2, column 2, which is NULL.
TEST(BulkReply, EntriesFollowRecordAndRequestOrder) {
  BulkRequest request;
  request.fields = {2, 0, 1};
  request.recordStart = 1;
  request.recordNum = 2;
  request.capacity = 4096;
  const Decoded d = Decode(EncodeBulkReply(Sample(), request), 3);
  ASSERT_EQ(d.n, 2);
  EXPECT_EQ(d.dataLength, static_cast<int32_t>(d.data.size()));
  // Entry of returned record r, requested field f at r * 3 + f.
  EXPECT_EQ(ValueAt(d, 0), "r1c2");
  EXPECT_EQ(ValueAt(d, 1), "r1c0");
  EXPECT_EQ(ValueAt(d, 2), "x");
  EXPECT_EQ(ValueAt(d, 3), "<NULL>");  // record 2, column 2
  EXPECT_EQ(ValueAt(d, 4), "r2c0");
  EXPECT_EQ(ValueAt(d, 5), "xx");
}

// With fields {1, 2}, entry 5 is record 2, column 2. It stays NULL with no marks around it.
TEST(BulkReply, MarksWrapEveryValueButNull) {
  BulkRequest request;
  request.fields = {1, 2};
  request.recordStart = 0;
  request.recordNum = 4;
  request.capacity = 4096;
  request.begin = "<b>";
  request.end = "</b>";
  const Decoded d = Decode(EncodeBulkReply(Sample(), request), 2);
  ASSERT_EQ(d.n, 4);
  EXPECT_EQ(ValueAt(d, 0), "<b></b>");  // an empty value is still marked
  EXPECT_EQ(ValueAt(d, 1), "<b>r0c2</b>");
  EXPECT_EQ(ValueAt(d, 5), "<NULL>");
}

TEST(BulkReply, RangeEdgesAndCapacity) {
  const ResultSet sample = Sample();
  BulkRequest request;
  request.fields = {0};
  request.capacity = 4096;
  // With one field each record costs 8 entry bytes plus 4 value bytes ("r0c0"). So 32 bytes fit
  // two records, 31 fit one, and 19 is below the 20 one record needs.
  const struct {
    const char* name;
    int32_t start;
    int32_t num;
    int32_t capacity;
    int32_t expected;
  } rows[] = {
      {"all", 0, 4, 4096, 4},
      {"more than there are", 2, 10, 4096, 2},
      {"start at the end", 4, 3, 4096, 0},
      {"start past the end", 99, 3, 4096, 0},
      {"none wanted", 0, 0, 4096, 0},
      {"negative count", 0, -3, 4096, 0},
      // each record: 8 entry bytes + 4 value bytes; 8 header bytes
      {"room for exactly two", 0, 4, 8 + 2 * 12, 2},
      {"one byte short of two", 0, 4, 8 + 2 * 12 - 1, 1},
      {"no room for one", 0, 4, 8 + 11, kFetchError},
      {"negative start", -1, 2, 4096, kFetchError},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    request.recordStart = row.start;
    request.recordNum = row.num;
    request.capacity = row.capacity;
    const std::string body = EncodeBulkReply(sample, request);
    const Decoded d = Decode(body, 1);
    EXPECT_EQ(d.n, row.expected);
    if (row.expected >= 0) {
      // Only answers that succeed are held to the capacity and checked value by value.
      EXPECT_LE(body.size(), static_cast<size_t>(row.capacity));
      for (int32_t i = 0; i < d.n; ++i)
        EXPECT_EQ(ValueAt(d, static_cast<size_t>(i)), "r" + std::to_string(row.start + i) + "c0");
    }
  }
}

TEST(BulkReply, BadFieldListsAreFetchErrors) {
  // The lists are: empty, a column past the last of 0 to 2, a negative column, and one bad column
  // among good ones. Each is refused as a whole.
  for (const std::vector<int32_t>& fields : {std::vector<int32_t>{}, {3}, {-1}, {0, 7}}) {
    BulkRequest request;
    request.fields = fields;
    request.recordNum = 1;
    request.capacity = 4096;
    const std::string body = EncodeBulkReply(Sample(), request);
    WireReader in(body);
    EXPECT_EQ(in.I32(), kFetchError);
  }
}

}  // namespace
}  // namespace dbserver
