// Queries, records and views: SQL cutting, the bulk fetch's request and its checked reply, and
// counted texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tesslink/tesslink.h"
#include "tesslink/tests/scripted_server.h"

namespace {

using tesslink::test::Field;
using tesslink::test::Le32;
using tesslink::test::RandomLoopbackAddress;
using tesslink::test::ReadLe32;
using tesslink::test::ScriptedServer;

// Concatenates the little-endian encoding of each word, in order.
std::string Words(std::initializer_list<int32_t> words) {
  std::string bytes;
  for (const int32_t word : words) bytes += Le32(word);
  return bytes;
}

class QueryExportsTest : public ::testing::Test {
 protected:
  // Unlike the other fixtures, this returns the full request, header included.
  std::string LastRequest() const { return m_server.LastRequest(); }
  ScriptedServer m_server;
  const std::string m_nobody = RandomLoopbackAddress();
};

TEST_F(QueryExportsTest, DoSqlCutsTheTextTo10240Bytes) {
  std::string sql(12000, 's');
  // The 'E' marks the last byte kept, at index 10239.
  sql[10239] = 'E';
  m_server.SetReplyBody(Words({3, 11, 250, 12}));
  QueryId id;
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_server.Host(), 41, sql.c_str(), &id), 3);
  const std::string request = LastRequest();
  EXPECT_EQ(request.size(), 10264u);
  // The header is code 31, length 10264 (24 + 10240), link 41, then 41 again, 0 and the SQL length
  // 10240. The reply's words after result 3 fill the QueryId.
  EXPECT_EQ(request.substr(0, 24), Words({31, 10264, 41, 41, 0, 10240}));
  EXPECT_EQ(request.substr(24), sql.substr(0, 10240));
  EXPECT_EQ(id.handle, 11);
  EXPECT_EQ(id.recordCount, 250);
  EXPECT_EQ(id.tag, 12);

  QRV_CLIENT_CreateView(m_server.Host(), 41, "v", sql.c_str());
  // 12 header + 256 name + 4 length word = 272, then the same 10240-byte cut; the length word sits
  // at 268.
  EXPECT_EQ(LastRequest().size(), 272u + 10240u);
  EXPECT_EQ(ReadLe32(LastRequest(), 268), 10240);
}

TEST_F(QueryExportsTest, DoSqlFailureLeavesAZeroQueryId) {
  // The nonzero start values show a connection failure resets the whole QueryId to zeros.
  QueryId id{1, 2, 3};
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_nobody.c_str(), 41, "SELECT 1", &id), -12);
  EXPECT_EQ(id.handle, 0);
  EXPECT_EQ(id.recordCount, 0);
  EXPECT_EQ(id.tag, 0);
  m_server.SetReplyBody(Le32(-5012));
  EXPECT_EQ(QRV_CLIENT_DoSQL(m_server.Host(), 41, "SELEC", &id), -5012);
}

// The caller's side of a bulk fetch, with sentinels to show what was written.
struct BulkCall {
  // The -7 and '#' values act as sentinels, so a test can tell which outputs the call wrote.
  std::array<int32_t, 3> fields{4, 2, 9};
  int32_t recordNum = 2;
  std::vector<char> data = std::vector<char>(100, '#');
  std::vector<FieldEntry> entries = std::vector<FieldEntry>(6, FieldEntry{-7, -7});
  int32_t dataLength = -7;

  // The query triple (11, 250, 12) and the data capacity data.size() = 100 match the words the
  // request test expects.
  int32_t Run(const char* address, int32_t fieldCount = 3) {
    return QRV_CLIENT_BulkGetRecord(address, 41, 11, 250, 12, fieldCount, fields.data(), 20,
                                    recordNum, data.data(), static_cast<int32_t>(data.size()),
                                    entries.data(), &dataLength);
  }
  // Checks the whole data area but only the first and last of the six entries, plus dataLength.
  bool IsUntouched() const {
    return dataLength == -7 && data == std::vector<char>(100, '#') && entries[0].offset == -7 &&
           entries[5].length == -7;
  }
};

TEST_F(QueryExportsTest, BulkFetchSendsQueryRangeAndFieldsThenCopiesEntriesAndData) {
  // Two records of three fields: entries for (record, field) and a data area "ab" "" "cde" ...
  std::string entries;
  // Entry index is record × 3 + field, each entry an offset and a length into the 11-byte area.
  const int32_t offsets[6][2] = {{0, 2}, {2, 0}, {2, 3}, {5, 1}, {6, 1}, {7, 4}};
  for (const auto& entry : offsets) entries += Words({entry[0], entry[1]});
  const std::string area = "abcdefghijk";
  // The reply is record count 2, data length 11, six 8-byte entries (48 bytes), then the data
  // area.
  m_server.SetReplyBody(Words({2, 11}) + entries + area);

  BulkCall call;
  EXPECT_EQ(call.Run(m_server.Host()), 2);
  // 15 words make length 60: code 64, link 41, query triple, field count 3, 20, record count 2,
  // capacity 100, two zeros, then field numbers 4, 2, 9.
  EXPECT_EQ(LastRequest(), Words({64, 60, 41, 11, 250, 12, 3, 20, 2, 100, 0, 0, 4, 2, 9}));
  EXPECT_EQ(call.dataLength, 11);
  // Record 1, field 2 sits at index 5.
  EXPECT_EQ(call.entries[5].offset, 7);
  EXPECT_EQ(call.entries[5].length, 4);
  EXPECT_EQ(std::string(call.data.data() + call.entries[5].offset, 4), "hijk");
  EXPECT_EQ(std::string(call.data.data(), area.size()), area);
  // Only dataLength bytes are copied, so byte 11 keeps its '#'.
  EXPECT_EQ(call.data[area.size()], '#');
}

TEST_F(QueryExportsTest, BulkFetchWithNoRecordsSetsOnlyTheDataLength) {
  // With 0 records, only dataLength is set, from the second word; the trailing text is not copied.
  m_server.SetReplyBody(Words({0, 17}) + "ignored");
  BulkCall call;
  EXPECT_EQ(call.Run(m_server.Host()), 0);
  EXPECT_EQ(call.dataLength, 17);
  EXPECT_EQ(call.data, std::vector<char>(100, '#'));
  EXPECT_EQ(call.entries[0].offset, -7);

  // A negative count is the server's code: passed on, nothing copied.
  m_server.SetReplyBody(Words({-5013, 0}));
  EXPECT_EQ(call.Run(m_server.Host()), -5013);
  EXPECT_EQ(call.entries[0].offset, -7);
}

// Asking for 2 records with 3 fields needs 6 × 8 = 48 entry bytes. A count of 3 exceeds the
// request, and 47 bytes is too few for the entries. Both give -15 with every output untouched.
TEST_F(QueryExportsTest, BulkRepliesThatContradictTheRequestAreRefusedUntouched) {
  const struct {
    const char* name;
    std::string body;
  } rows[] = {
      {"more records than asked", Words({3, 0}) + std::string(72, '\0')},
      {"entries beyond the body", Words({2, 0}) + std::string(47, '\0')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.SetReplyBody(row.body);
    BulkCall call;
    EXPECT_EQ(call.Run(m_server.Host()), -15);
    EXPECT_TRUE(call.IsUntouched());
  }
  BulkCall call;
  // A connection failure likewise writes nothing.
  EXPECT_EQ(call.Run(m_nobody.c_str()), -12);
  EXPECT_TRUE(call.IsUntouched());
}

TEST_F(QueryExportsTest, BulkFetchCarriesAt256FieldNumbers) {
  std::vector<int32_t> fields(257, 1);
  char data[16];
  FieldEntry entries[1];
  int32_t dataLength;
  m_server.SetReplyBody(Words({0, 0}));
  // The request is 48 fixed bytes + 4 per field number: 48 + 4 × 256 = 1072.
  EXPECT_EQ(QRV_CLIENT_BulkGetRecord(m_server.Host(), 1, 1, 1, 1, 256, fields.data(), 0, 0, data,
                                     16, entries, &dataLength),
            0);
  EXPECT_EQ(LastRequest().size(), 1072u);
  // The Ex form adds two 64-byte fields: 1072 + 128 = 1200.
  EXPECT_EQ(QRV_CLIENT_BulkGetRecordEx(m_server.Host(), 1, 1, 1, 1, 256, fields.data(), 0, 0, data,
                                       16, entries, &dataLength, "", ""),
            0);
  EXPECT_EQ(LastRequest().size(), 1200u);

  // Requests the server could not be sent faithfully are refused before connecting.
  const size_t connections = m_server.ConnectionCount();
  // 257 fields, a negative count, null field numbers with count 2, and capacity -1 are all refused
  // with -1 before connecting.
  EXPECT_EQ(QRV_CLIENT_BulkGetRecord(m_server.Host(), 1, 1, 1, 1, 257, fields.data(), 0, 0, data,
                                     16, entries, &dataLength),
            -1);
  EXPECT_EQ(QRV_CLIENT_BulkGetRecord(m_server.Host(), 1, 1, 1, 1, -1, fields.data(), 0, 0, data, 16,
                                     entries, &dataLength),
            -1);
  EXPECT_EQ(QRV_CLIENT_BulkGetRecord(m_server.Host(), 1, 1, 1, 1, 2, nullptr, 0, 0, data, 16,
                                     entries, &dataLength),
            -1);
  EXPECT_EQ(QRV_CLIENT_BulkGetRecord(m_server.Host(), 1, 1, 1, 1, 0, nullptr, 0, 0, data, -1,
                                     entries, &dataLength),
            -1);
  EXPECT_EQ(m_server.ConnectionCount(), connections);
}

TEST_F(QueryExportsTest, BulkFetchExPutsBeginAndEndBeforeTheFieldNumbers) {
  const int32_t fields[1] = {6};
  char data[16];
  FieldEntry entries[1];
  int32_t dataLength;
  m_server.SetReplyBody(Words({0, 0}));
  // The begin and end texts go in 64-byte fields between the fixed words and the field numbers;
  // the 70-byte end is cut to 64.
  QRV_CLIENT_BulkGetRecordEx(m_server.Host(), 41, 11, 250, 12, 1, fields, 0, 1, data, 16, entries,
                             &dataLength, "2001", std::string(70, 'e').c_str());
  const std::string request = LastRequest();
  // Length 180 = 48 + 128 + 4. Code 66 replaces 64, and capacity 16 is the ninth word.
  EXPECT_EQ(request.substr(0, 48), Words({66, 180, 41, 11, 250, 12, 1, 0, 1, 16, 0, 0}));
  EXPECT_EQ(request.substr(48, 64), Field("2001", 64));
  EXPECT_EQ(request.substr(112, 64), std::string(64, 'e'));
  EXPECT_EQ(request.substr(176), Le32(6));
}

TEST_F(QueryExportsTest, ReadRecordDetailDeliversTheBodyAndATerminator) {
  std::string buffer(12, '#');
  m_server.SetReplyBody("0123456789");
  // A 10-byte body with capacity 10 is copied and followed by a terminator at index 10, so the
  // buffer needs capacity + 1 bytes; byte 11 stays '#'.
  EXPECT_EQ(QRV_CLIENT_ReadRecordDetail(m_server.Host(), 41, 1, 2, 3, 4, 5, buffer.data(), 10), 10);
  EXPECT_EQ(buffer, std::string("0123456789\0#", 12));
  // The request ends with the capacity word, 10.
  EXPECT_EQ(LastRequest().substr(12), Words({1, 2, 3, 4, 5, 10}));

  // A 10-byte body over capacity 9 is unusable (-15), and a negative capacity is refused (-1).
  EXPECT_EQ(QRV_CLIENT_ReadRecordDetail(m_server.Host(), 41, 1, 2, 3, 4, 5, buffer.data(), 9), -15);
  EXPECT_EQ(QRV_CLIENT_ReadRecordDetail(m_server.Host(), 41, 1, 2, 3, 4, 5, buffer.data(), -1), -1);
}

// The length word is bounded by the bytes present. Length 900 over "abc" gives 3, and a negative
// length gives 0 with an empty text.
TEST_F(QueryExportsTest, ViewTextsTakeTheirLengthWordBoundedByTheReply) {
  const struct {
    const char* name;
    std::string body;
    int32_t result;
    std::string text;
  } rows[] = {
      {"five letters", Le32(5) + "views", 5, "views"},
      {"longer body", Le32(2) + "views", 2, "vi"},
      {"negative length", Le32(-4) + "views", 0, ""},
      {"length beyond the body", Le32(900) + "abc", 3, "abc"},
      {"empty body", "", 0, ""},
  };
  // Each row writes a terminator even for an empty body, since the '#' fill must read back as the
  // expected string.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.SetReplyBody(row.body);
    char text[1025];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(QRV_CLIENT_GetViewName(m_server.Host(), 3, text), row.result);
    EXPECT_EQ(std::string(text), row.text);
  }
  char text[8] = "keep";
  // A connection failure returns -12 and leaves the text as it was.
  EXPECT_EQ(QRV_CLIENT_GetViewSql(m_nobody.c_str(), 3, text), -12);
  EXPECT_STREQ(text, "keep");
}

TEST_F(QueryExportsTest, TableHeadIsZeroedThenFilledFromByteFour) {
  TableHead head;
  // The 0xAA fill shows a failed call zeroes both fieldCount and the head bytes.
  std::memset(&head, 0xAA, sizeof head);
  EXPECT_EQ(QRV_CLIENT_GetTableHead(m_nobody.c_str(), 41, "t", &head), -12);
  EXPECT_EQ(head.fieldCount, 0);
  EXPECT_EQ(head.head[0], 0);

  // The 436-byte head record is copied from body byte 4, with fieldCount read from its offset 428.
  std::string record(436, 'h');
  record.replace(428, 4, Le32(7));
  m_server.SetReplyBody(Le32(0) + record);
  EXPECT_EQ(QRV_CLIENT_GetTableHead(m_server.Host(), 41, "students", &head), 0);
  EXPECT_EQ(head.fieldCount, 7);
  EXPECT_EQ(head.head[427], 'h');
  // The request body is only the table name field.
  EXPECT_EQ(LastRequest().substr(12), Field("students", 256));
}

}  // namespace
