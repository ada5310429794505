// The recordset's rules over a fake client library: queries, QueryID texts and bulk reads.
#include "pelloq/recordset.h"

#include <gtest/gtest.h>

#include "pelloq/refusal_messages.h"
#include "pelloq/tests/fake_tesslink.h"
#include "platform/core/code_page.h"

namespace pelloq {
namespace {

using testing::FakeTesslink;

// Compares the three words field by field.
bool SameQueryId(const QueryId& a, const QueryId& b) {
  return a.handle == b.handle && a.recordCount == b.recordCount && a.tag == b.tag;
}

// A new recordset has no query: -1 records, "-1,-1,-1", and no cell values.
TEST(Recordset, NewObjectHasNoQuery) {
  FakeTesslink server;
  Recordset recordset(server);
  EXPECT_EQ(recordset.RecordCount(), -1);
  EXPECT_EQ(recordset.QueryIdText(), "-1,-1,-1");
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "");
}

// Execute passes the SQL on and keeps the returned QueryID; CloseQueryId parses its text argument
// and closes through the host of the last Execute.
TEST(Recordset, ExecuteKeepsTheQueryAndItsLogin) {
  FakeTesslink server;
  server.doSqlQueryId = {11, 2, 33};
  Recordset recordset(server);
  EXPECT_EQ(recordset.Execute("127.0.0.5", 42, "select * from items"), 0);
  EXPECT_EQ(server.sqls.back(), "select * from items");
  EXPECT_EQ(recordset.RecordCount(), 2);
  EXPECT_EQ(recordset.QueryIdText(), "11,2,33");
  recordset.CloseQueryId("11,2,33");
  ASSERT_EQ(server.closedQueries.size(), 1u);
  EXPECT_TRUE(SameQueryId(server.closedQueries[0], {11, 2, 33}));
  EXPECT_EQ(server.servers.back(), "127.0.0.5");
  EXPECT_EQ(recordset.QueryIdText(), "11,2,33");  // closing does not change the object's own

  // A failed Execute returns the client's code and leaves the QueryID at "0,0,0", not at the fresh
  // "-1,-1,-1".
  server.doSqlResult = -5012;
  EXPECT_EQ(recordset.Execute("127.0.0.5", 42, "selct"), -5012);
  EXPECT_EQ(recordset.QueryIdText(), "0,0,0");
}

// Malformed texts are ignored by both the setter and CloseQueryId; CloseQueryId with them never
// reaches the client.
TEST(Recordset, QueryIdTextIsTakenOnlyWhenWellFormed) {
  FakeTesslink server;
  Recordset recordset(server);
  recordset.SetQueryIdText("5,6");
  EXPECT_EQ(recordset.QueryIdText(), "-1,-1,-1");
  recordset.SetQueryIdText("5,6,7");
  EXPECT_EQ(recordset.RecordCount(), 6);
  EXPECT_EQ(recordset.QueryIdText(), "5,6,7");
  recordset.CloseQueryId("5,6");
  recordset.CloseQueryId("");
  EXPECT_TRUE(server.closedQueries.empty());
}

// The read uses the QueryID text passed in, "8,3,9", not the object's own from Execute.
TEST(Recordset, BulkReadAsksForTheListedFieldsOfTheNamedQuery) {
  FakeTesslink server;
  server.bulkRecords = {{"  a2 ", "a5"}, {"b2", "b5"}, {"c2", "c5"}};
  Recordset recordset(server);
  recordset.Execute("127.0.0.5", 42, "select");
  EXPECT_EQ(recordset.ReadBulkRecord(1, 10, "2,5", "8,3,9"), 2);
  ASSERT_EQ(server.bulkCalls.size(), 1u);
  const FakeTesslink::BulkCall& call = server.bulkCalls[0];
  EXPECT_EQ(call.server, "127.0.0.5");
  EXPECT_EQ(call.linkId, 42);
  EXPECT_TRUE(SameQueryId(call.queryId, {8, 3, 9}));
  EXPECT_EQ(call.fieldNumbers, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(call.recordStart, 1);
  EXPECT_EQ(call.recordNum, 10);
  // The capacity is 10240 bytes per record asked for, 10 × 10240 = 102400, and the room is one
  // entry per field per record, 10 × 2 = 20.
  EXPECT_EQ(call.capacity, 10u * 10240);
  EXPECT_EQ(call.entryRoom, 20u);
  EXPECT_FALSE(call.ex);
  // Cells are addressed as (column, row) from recordStart: starting at 1, row 0 is the second
  // record, so (1, 0) gives "b5".
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(1, 0), "b5");
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 1), "c2");
  // Only two records came back, so row 2 is out of range and reads empty.
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 2), "");

  EXPECT_EQ(recordset.ReadBulkRecord(0, 1, "1", "8,3,9"), 1);
  // The stored "  a2 " comes back as "a2": spaces around a value are trimmed.
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "a2");
  recordset.CloseBulkRecord();
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "");
  recordset.CloseBulkRecord();  // nothing to close: no effect
}

TEST(Recordset, AShortReplyAfterALongOneShowsNoneOfTheLongOnesBytes) {
  // The second reply writes two bytes per value but its entries claim 1000, as a lying server's
  // may. Whatever memory an earlier read left behind, the rest of each value must read as zeros.
  // Several rounds: the allocator hands back a freed area only once it has seen a few.
  FakeTesslink server;
  Recordset recordset(server);
  const auto repeated = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // Four rounds of a long read followed by a short one.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    server.bulkRecords.assign(20, {std::string(1000, 'L'), std::string(1000, 'M')});
    server.bulkClaimedLength.reset();
    ASSERT_EQ(recordset.ReadBulkRecord(0, 20, "1,2", "1,1,1"), 20);
    EXPECT_EQ(recordset.ReadBulkRecordFieldValue(1, 19), std::string(1000, 'M'));

    server.bulkRecords.assign(20, {"ab", "cd"});
    server.bulkClaimedLength = 1000;
    ASSERT_EQ(recordset.ReadBulkRecord(0, 20, "1,2", "1,1,1"), 20);
    // Values lie back to back: a claim runs on to the end of what the reply wrote, no further.
    EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), repeated("abcd", 20));
    // Row 6's second value starts at its own "cd" and runs through records 7 to 19, 13 more
    // "abcd".
    EXPECT_EQ(recordset.ReadBulkRecordFieldValue(1, 6), "cd" + repeated("abcd", 13));
    EXPECT_EQ(recordset.ReadBulkRecordFieldValue(1, 19), "cd");
  }
}

// The Ex read passes its begin and end texts to the client and marks the call as ex.
TEST(Recordset, ExReadPassesBeginAndEnd) {
  FakeTesslink server;
  server.bulkRecords = {{"x"}};
  Recordset recordset(server);
  EXPECT_EQ(recordset.ReadBulkRecordEx(0, 5, "3", "1,1,1", "2004-01-01", "2004-12-31"), 1);
  const FakeTesslink::BulkCall& call = server.bulkCalls.at(0);
  EXPECT_TRUE(call.ex);
  EXPECT_EQ(call.begin, "2004-01-01");
  EXPECT_EQ(call.end, "2004-12-31");
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "x");
}

// Each bad row is refused before the client is asked, so only the good reads reach the fake.
TEST(Recordset, BadReadArgumentsGive7001WithoutAsking) {
  FakeTesslink server;
  server.bulkRecords = {{"x"}};
  Recordset recordset(server);
  const auto fieldList = [](int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += "1,";
    return list;
  };
  // 300000 records at 10240 bytes is 3072000000, more than INT32_MAX.
  const struct {
    const char* name;
    int32_t recordNum;
    std::string fields;
    std::string queryId;
  } rows[] = {
      {"malformed QueryID", 5, "1", "1,2"},
      {"empty QueryID", 5, "1", ""},
      {"empty field list", 5, "", "1,1,1"},
      {"only commas", 5, ",,", "1,1,1"},
      {"more than 256 fields", 5, fieldList(257), "1,1,1"},
      {"no records", 0, "1", "1,1,1"},
      {"negative records", -3, "1", "1,1,1"},
      {"records overflowing the buffer size", 300000, "1", "1,1,1"},
      {"largest count", INT32_MAX, "1", "1,1,1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A good read first, so each row starts with a result in place.
    ASSERT_EQ(recordset.ReadBulkRecord(0, 1, "1", "1,1,1"), 1);
    EXPECT_EQ(recordset.ReadBulkRecord(0, row.recordNum, row.fields, row.queryId), kReadFailed);
    EXPECT_EQ(recordset.ReadBulkRecordEx(0, row.recordNum, row.fields, row.queryId, "", ""),
              kReadFailed);
  }
  // One client call per row, all from the good read; none from the refused ones.
  EXPECT_EQ(server.bulkCalls.size(), std::size(rows));
  // The plain read takes up to 100 fields, the Ex read up to 256.
  EXPECT_EQ(recordset.ReadBulkRecord(0, 1, fieldList(100), "1,1,1"), 1);
  EXPECT_EQ(recordset.ReadBulkRecord(0, 1, fieldList(101), "1,1,1"), kReadFailed);
  EXPECT_EQ(recordset.ReadBulkRecordEx(0, 1, fieldList(256), "1,1,1", "", ""), 1);
}

// A refusal found before setup keeps the old result; one found after setup has begun drops it.
TEST(Recordset, AFailedSetUpDropsThePreviousResult) {
  FakeTesslink server;
  server.bulkRecords = {{"x"}};
  Recordset recordset(server);
  ASSERT_EQ(recordset.ReadBulkRecord(0, 1, "1", "1,1,1"), 1);
  // A malformed QueryID fails before anything is set up: the old result stays.
  EXPECT_EQ(recordset.ReadBulkRecord(0, 1, "1", "bad"), kReadFailed);
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "x");
  // A count of 0 is refused after setup has begun, so the earlier value is gone.
  EXPECT_EQ(recordset.ReadBulkRecord(0, 0, "1", "1,1,1"), kReadFailed);
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "");
  EXPECT_FALSE(recordset.HasBulkResult());
}

// A client failure code is returned unchanged and no values are left.
TEST(Recordset, ClientFailuresPassThroughAndLeaveNoValues) {
  FakeTesslink server;
  server.bulkFailure = -12;
  Recordset recordset(server);
  EXPECT_EQ(recordset.ReadBulkRecord(0, 5, "1", "1,1,1"), -12);
  // Without Execute the read goes out with an empty host and link -1.
  EXPECT_EQ(server.bulkCalls.at(0).server, "");  // no Execute yet: no host
  EXPECT_EQ(server.bulkCalls.at(0).linkId, -1);
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "");
}

// Under language 2 the SQL is converted from BIG5 to GB2312 before it is sent, and values are
// converted back when read.
TEST(Recordset, TraditionalLanguageConvertsSqlAndValues) {
  FakeTesslink server;
  const std::string gbValue = platform::ConvertText("中国", "UTF-8", "GB2312").value();
  server.bulkRecords = {{gbValue}};
  Recordset recordset(server);
  recordset.SetLanguage(2);
  const std::string big5Sql =
      platform::ConvertText("select * from 書 where 國='x'", "UTF-8", "BIG5").value();
  recordset.Execute("127.0.0.5", 1, big5Sql);
  EXPECT_EQ(server.sqls.back(),
            platform::ConvertText("select * from 书 where 国='x'", "UTF-8", "GB2312").value());
  ASSERT_EQ(recordset.ReadBulkRecord(0, 1, "1", "1,1,1"), 1);
  // The expected bytes are given literally.
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), "\xA4\xA4\xB0\xEA");
  recordset.SetLanguage(1);
  // Conversion happens when a value is read: switching to language 1 returns the same stored
  // result unconverted.
  EXPECT_EQ(recordset.ReadBulkRecordFieldValue(0, 0), gbValue);
  recordset.Execute("127.0.0.5", 1, big5Sql);
  // Under language 1 the SQL reaches the client unchanged.
  EXPECT_EQ(server.sqls.back(), big5Sql);
}

}  // namespace
}  // namespace pelloq
