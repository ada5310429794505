// Queries: DoSQL, bulk fetches, CloseQuery, rights checked before running, limits, views.
#include "servers/dbserver/tests/core_fixture.h"

namespace dbserver::testing {
namespace {

using QueryTest = CoreTest;

// In DoSQL's reply the QueryIdRecord follows the 4-byte result word.
QueryIdRecord IdOf(const Reply& reply) { return reply.Record<QueryIdRecord>(4); }

// A held query can be fetched again and again, in any range and any field order.
TEST_F(QueryTest, DoSqlHoldsRecordsForAnyRangeAndFields) {
  const int32_t link = LoginAdmin();
  const Reply reply = DoSql(link, "SELECT id, title, subject FROM materials ORDER BY id");
  ASSERT_EQ(reply.Word(), 8);
  const QueryIdRecord id = IdOf(reply);
  EXPECT_GT(id.handle, 0);
  EXPECT_EQ(id.recordCount, 8);

  // Start 2 with count 3 covers records 2, 3 and 4. Fields {2, 0} give subject, then id; ordered
  // by id, record 2 has id 3 and record 4 has id 5.
  const auto rows = Fetch(link, id, {2, 0}, 2, 3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{Gb("英语"), "3"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{Gb("物理"), "5"}));
  EXPECT_EQ(Fetch(link, id, {1}, 0, 1).at(0).at(0), Gb("春晓 朗读与赏析"));
  // A count of 100 returns only the 8 records that exist.
  EXPECT_EQ(Fetch(link, id, {0}, 0, 100).size(), 8u) << "fetched again, whole";
  int32_t result = -1;
  // Start 8 is one past the last record, index 7, so no rows come back and the result is 0.
  EXPECT_TRUE(Fetch(link, id, {0}, 8, 5, &result).empty());
  EXPECT_EQ(result, 0) << "past the last record: no records";
  Fetch(link, id, {3}, 0, 1, &result);
  EXPECT_EQ(result, kFetchError) << "there is no field 3";

  // Closing frees the handle, so a later fetch and a second close both get kBadQueryId.
  EXPECT_EQ(Word(RequestCode::kCloseQuery, link, Body().Record(id)), 0);
  Fetch(link, id, {0}, 0, 1, &result);
  EXPECT_EQ(result, kBadQueryId);
  EXPECT_EQ(Word(RequestCode::kCloseQuery, link, Body().Record(id)), kBadQueryId);
}

// A query id works only for the login that opened it. Another admin login gets kBadQueryId, and
// flipping the tag's low bit breaks the id even for its owner.
TEST_F(QueryTest, QueriesBelongToTheirLogin) {
  const int32_t admin = LoginAdmin();
  const int32_t other = LoginAdmin();
  QueryIdRecord id = IdOf(DoSql(admin, "SELECT id FROM materials"));
  int32_t result = 0;
  Fetch(other, id, {0}, 0, 1, &result);
  EXPECT_EQ(result, kBadQueryId);
  EXPECT_EQ(Word(RequestCode::kCloseQuery, other, Body().Record(id)), kBadQueryId);
  id.tag ^= 1;
  Fetch(admin, id, {0}, 0, 1, &result);
  EXPECT_EQ(result, kBadQueryId) << "the tag must match the handle";
}

// Values come back as text. NULL becomes "<NULL>", numbers come in decimal form, a blob comes as
// its raw bytes including the zero byte, and an empty string stays empty.
TEST_F(QueryTest, NullValuesAndNumbersAsText) {
  const int32_t link = LoginAdmin();
  const QueryIdRecord id = IdOf(DoSql(link, "SELECT NULL, 42, 2.5, x'00ff', ''"));
  EXPECT_EQ(Fetch(link, id, {0, 1, 2, 3, 4}, 0, 1).at(0),
            (std::vector<std::string>{"<NULL>", "42", "2.5", std::string("\0\xff", 2), ""}));
}

// A typo, an unknown table, a second statement, empty text and a lone comment are all refused as
// SQL errors. One statement followed by a trailing comment is accepted.
TEST_F(QueryTest, BadSqlIsRefusedWith5012) {
  const int32_t link = LoginAdmin();
  for (const char* sql : {"SELEC 1", "SELECT * FROM no_such_table", "SELECT 1; SELECT 2",
                          "SELECT 1; DELETE FROM materials", "", "  -- only a comment"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(DoSql(link, sql).Word(), kSqlError);
  }
  // The aggregate yields one record, so the result word is 1.
  EXPECT_EQ(DoSql(link, "SELECT count(*) FROM materials; -- trailing comment").Word(), 1);
  EXPECT_EQ(Fetch(link, IdOf(DoSql(link, "SELECT count(*) FROM materials")), {0}, 0, 1).at(0).at(0),
            "8");
}

// Each row pairs a login with a statement its rights forbid, plus a sub-query that only reads. The
// admin then checks that the count is still 8 and max(kind) is unchanged, so no refused statement
// ran in part.
TEST_F(QueryTest, RightsAreCheckedBeforeAnythingRuns) {
  const int32_t student = Login("student", kUserPassword);  // query right on the library
  const int32_t teacher = Login("teacher", kUserPassword);  // query, add, modify on the library
  const struct {
    const char* name;
    int32_t link;
    const char* sql;
    int32_t expected;
  } rows[] = {
      {"student reads", student, "SELECT title FROM materials", 8},
      {"student adds", student, "INSERT INTO materials(title) VALUES('x')", kNoAddRight},
      {"student deletes", student, "DELETE FROM materials", kNoDeleteRight},
      {"student changes", student, "UPDATE materials SET kind = 'x'", kNoModifyRight},
      {"student creates", student, "CREATE TABLE mine(a)", kNoCreateRight},
      {"student drops", student, "DROP TABLE materials", kNoDeleteRight},
      {"student indexes", student, "CREATE INDEX i ON materials(kind)", kNoCreateRight},
      {"teacher deletes", teacher, "DELETE FROM materials WHERE id = 1", kNoDeleteRight},
      {"teacher creates", teacher, "CREATE TABLE mine(a)", kNoCreateRight},
      {"teacher reads through a sub-query", teacher,
       "SELECT count(*) FROM materials WHERE id IN (SELECT id FROM materials)", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The result word is either the refusal code or, for a permitted select, the record count.
    EXPECT_EQ(DoSql(row.link, row.sql).Word(), row.expected);
  }
  const int32_t admin = LoginAdmin();
  EXPECT_EQ(
      Fetch(admin, IdOf(DoSql(admin, "SELECT count(*), max(kind) FROM materials")), {0, 1}, 0, 1)
          .at(0),
      (std::vector<std::string>{"8", Gb("音频")}))
      << "nothing refused has run";
  // For a change, the result word counts the changed records.
  EXPECT_EQ(DoSql(teacher, "UPDATE materials SET kind = 'demo' WHERE id = 1").Word(), 1)
      << "one record changed";
  EXPECT_EQ(DoSql(teacher, "INSERT INTO materials(title) VALUES('new')").Word(), 1);
}

// The UPDATE reports 3 changed records for ids 1 to 3. Its id has handle 0 and no records; closing
// that id succeeds, and it never counts as an open query.
TEST_F(QueryTest, StatementsWithoutRecordsHoldNothing) {
  const int32_t link = LoginAdmin();
  const Reply reply = DoSql(link, "UPDATE materials SET size = size + 1 WHERE id <= 3");
  EXPECT_EQ(reply.Word(), 3);
  const QueryIdRecord id = IdOf(reply);
  EXPECT_EQ(id.handle, 0);
  EXPECT_EQ(id.recordCount, 0);
  EXPECT_EQ(Word(RequestCode::kCloseQuery, link, Body().Record(id)), 0);
  EXPECT_EQ(Word(RequestCode::kGetUserCurConcurrentNum, 0, Body().I32(1)), 0);
}

TEST_F(QueryTest, ServerTablesAndOutsideReachAreRefused) {
  const int32_t admin = LoginAdmin();
  ASSERT_EQ(DoSql(admin, "CREATE VIEW peek AS SELECT name, password_hash FROM srv_users").Word(), 0)
      << "creating is allowed; reading through it is not";
  const struct {
    const char* sql;
    int32_t expected;
  } rows[] = {
      {"SELECT * FROM srv_users", kNoQueryRight},
      {"SELECT * FROM peek", kNoQueryRight},
      {"SELECT (SELECT password_hash FROM srv_users LIMIT 1)", kNoQueryRight},
      {"UPDATE srv_users SET user_type = 2", kNoModifyRight},
      {"DELETE FROM srv_rights", kNoDeleteRight},
      {"INSERT INTO srv_users(name, password_hash) VALUES('x', 'y')", kNoAddRight},
      {"DROP TABLE srv_settings", kNoDeleteRight},
      {"CREATE TABLE srv_mine(a)", kNoCreateRight},
      {"ATTACH DATABASE '/tmp/other.db' AS other", kSqlError},
      {"BEGIN", kSqlError},
      {"PRAGMA writable_schema = 1", kNoModifyRight},
      {"PRAGMA journal_mode = DELETE", kNoModifyRight},
      {"CREATE TRIGGER t AFTER INSERT ON materials BEGIN DELETE FROM materials; END",
       kNoCreateRight},
      {"CREATE TEMP TABLE scratch(a)", kNoCreateRight},
      {"SELECT load_extension('x')", kSqlError},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sql);
    EXPECT_EQ(DoSql(admin, row.sql).Word(), row.expected);
  }
  EXPECT_EQ(DoSql(admin, "PRAGMA table_info(materials)").Word(), 7) << "describing a table is fine";
  EXPECT_EQ(DoSql(admin, "SELECT name FROM sqlite_schema WHERE type = 'table'").Word() > 0, true);
  // admin can still log in, which shows the refused UPDATE on srv_users changed nothing.
  EXPECT_GT(Login("admin", kAdminPassword), 0) << "accounts untouched";
}

// student may hold 3 open queries; a fourth gets kUserConcurrencyFull until one is closed. The
// system limit is then set to 4 while student holds 3, so admin's first query fills it and the
// second is refused.
TEST_F(QueryTest, OpenQueryLimitsPerUserAndSystem) {
  const int32_t student = Login("student", kUserPassword);  // ConCurrentNum 3
  std::vector<QueryIdRecord> held;
  for (int i = 0; i < 3; ++i) {
    const Reply reply = DoSql(student, "SELECT id FROM materials");
    ASSERT_EQ(reply.Word(), 8);
    held.push_back(IdOf(reply));
  }
  EXPECT_EQ(DoSql(student, "SELECT id FROM materials").Word(), kUserConcurrencyFull);
  EXPECT_EQ(Word(RequestCode::kGetUserCurConcurrentNum, 0, Body().I32(3)), 3);
  EXPECT_EQ(Word(RequestCode::kCloseQuery, student, Body().Record(held[0])), 0);
  EXPECT_EQ(DoSql(student, "SELECT id FROM materials").Word(), 8);

  EXPECT_EQ(Send(RequestCode::kSetMaxConcurrentNum, 0, Body().I32(4)).body, std::string("\1", 1));
  EXPECT_EQ(Word(RequestCode::kGetMaxConcurrentNum), 4);
  const int32_t admin = LoginAdmin();
  EXPECT_EQ(DoSql(admin, "SELECT 1").Word(), 1);
  EXPECT_EQ(DoSql(admin, "SELECT 1").Word(), kSystemConcurrencyFull);
}

// At 400 s both queries are younger than 600 s, and fetching used renews it. At 800 s used has
// been idle only 400 s and survives, while unused has been idle 800 s and is dropped. The login is
// used at 400 s, so it never comes near 1200 s.
TEST_F(QueryTest, UnusedQueriesExpire) {
  const int32_t link = LoginAdmin();
  const QueryIdRecord used = IdOf(DoSql(link, "SELECT id FROM materials"));
  const QueryIdRecord unused = IdOf(DoSql(link, "SELECT id FROM materials"));
  // Queries unused for 600 s are dropped; the login (1200 s) stays.
  m_clock.Advance(400);
  EXPECT_EQ(Fetch(link, used, {0}, 0, 1).size(), 1u);
  m_clock.Advance(400);
  EXPECT_EQ(Fetch(link, used, {0}, 0, 1).size(), 1u);
  int32_t result = 0;
  Fetch(link, unused, {0}, 0, 1, &result);
  EXPECT_EQ(result, kBadQueryId);
}

// The core is rebuilt with a 48 KiB cap for one query's result and 60 KiB for all held results.
// The 2000-row result breaks the first cap. A 500-row result fits alone, but holding a second one
// would break the total, which is refused as kSystemConcurrencyFull.
TEST_F(QueryTest, HeldResultsHaveAMemoryBudget) {
  CoreSettings settings = Settings(m_dir.Path());
  settings.maxHeldResultBytes = 60 << 10;
  settings.sqlLimits.maxResultBytes = 48 << 10;
  m_core = std::make_unique<ServerCore>(settings, m_clock, m_random);
  const int32_t link = LoginAdmin();
  const char* big =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "SELECT i, printf('%030d', i) FROM n";
  EXPECT_EQ(DoSql(link, big).Word(), kSqlError) << "over the limit of one query";
  const char* medium =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
      "SELECT i, printf('%030d', i) FROM n";
  EXPECT_EQ(DoSql(link, medium).Word(), 500);
  EXPECT_EQ(DoSql(link, medium).Word(), kSystemConcurrencyFull) << "over what all queries may hold";
}

// The recursive query has no end condition and runs until the 50 ms limit interrupts it. It is
// then reported as kSqlError, and the next statement is not affected.
TEST_F(QueryTest, RunawayStatementsAreInterrupted) {
  CoreSettings settings = Settings(m_dir.Path());
  settings.sqlLimits.timeLimitMs = 50;
  m_core = std::make_unique<ServerCore>(settings, m_clock, m_random);
  const int32_t link = LoginAdmin();
  EXPECT_EQ(DoSql(link,
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                  "SELECT count(*) FROM n")
                .Word(),
            kSqlError);
  EXPECT_EQ(DoSql(link, "SELECT 1").Word(), 1) << "the next statement runs normally";
}

// The detail body holds the handle, tag, record, field, a zero word and the capacity. Field -1
// gives all fields joined by a tab.
TEST_F(QueryTest, ReadRecordDetailGivesOneOrAllFields) {
  const int32_t link = LoginAdmin();
  const QueryIdRecord id = IdOf(DoSql(link, "SELECT id, kind FROM materials ORDER BY id"));
  const auto detail = [&](int32_t record, int32_t field, int32_t capacity) {
    return Send(RequestCode::kReadRecordDetail, link,
                Body().I32(id.handle).I32(id.tag).I32(record).I32(field).I32(0).I32(capacity));
  };
  const Reply one = detail(1, 1, 256);
  EXPECT_EQ(one.Word(), 0);
  EXPECT_EQ(one.Word(4), static_cast<int32_t>(Gb("动画").size()));
  EXPECT_EQ(one.body.substr(8), Gb("动画"));
  EXPECT_EQ(detail(0, -1, 256).body.substr(8), "1\t" + Gb("音频"));
  // The whole text is 6 bytes, yet capacity 10 keeps only "1\t", so the capacity also covers bytes
  // beyond the text.
  EXPECT_EQ(detail(0, -1, 10).body.substr(8), "1\t") << "cut to the capacity";
  // Record 8 is past the last one, and field 2 is past the two selected fields; both get
  // kFetchError.
  EXPECT_EQ(detail(8, 0, 256).Word(), kFetchError);
  EXPECT_EQ(detail(0, 2, 256).Word(), kFetchError);
}

// The starting data holds one view. The name reply is the name's length (16), then the name.
TEST_F(QueryTest, ViewsAreListedCreatedAndDeleted) {
  EXPECT_EQ(Word(RequestCode::kGetViewCount), 1);
  const Reply name = Send(RequestCode::kGetViewName, 0, Body().I32(0));
  EXPECT_EQ(name.Word(), 16);
  EXPECT_EQ(name.body.substr(4), "recent_materials");
  EXPECT_EQ(Send(RequestCode::kGetViewSql, 0, Body().I32(0)).body.substr(4),
            "SELECT id, title, subject FROM materials ORDER BY created DESC");

  const int32_t admin = LoginAdmin();
  const std::string sql = "SELECT subject, count(*) AS n FROM materials GROUP BY subject";
  // A view is created from a 256-byte name, the text's length and then the text itself.
  const auto createView = [&](int32_t link, std::string_view viewName, std::string_view text) {
    return Word(RequestCode::kCreateView, link,
                Body().Text(viewName, 256).I32(static_cast<int32_t>(text.size())).Bytes(text));
  };
  EXPECT_EQ(createView(admin, "by_subject", sql), 0);
  EXPECT_EQ(Word(RequestCode::kGetViewCount), 2);
  EXPECT_EQ(Send(RequestCode::kGetViewSql, 0, Body().I32(1)).body.substr(4), sql);
  EXPECT_EQ(Send(RequestCode::kIsViewNameExist, 0, Body().Text("by_subject", 256)).body,
            std::string("\1", 1));
  EXPECT_EQ(Send(RequestCode::kIsViewNameExist, 0, Body().Text("nope", 256)).body,
            std::string("\0", 1));
  EXPECT_EQ(DoSql(Login("student", kUserPassword), "SELECT * FROM by_subject").Word(), 8)
      << "a view is read with the rights on its tables";

  // A taken name and an srv_ name get kBadArgument, and text that is not a single SELECT gets
  // kSqlError. teacher lacks the create right, and none of these refused requests added a view.
  EXPECT_EQ(createView(admin, "by_subject", sql), kBadArgument) << "name taken";
  EXPECT_EQ(createView(admin, "srv_view", sql), kBadArgument);
  EXPECT_EQ(createView(admin, "two", "SELECT 1; DROP TABLE materials"), kSqlError);
  EXPECT_EQ(createView(admin, "not_select", "DELETE FROM materials"), kSqlError);
  EXPECT_EQ(createView(Login("teacher", kUserPassword), "mine", sql), kNoCreateRight);
  EXPECT_EQ(Word(RequestCode::kGetViewCount), 2);

  // Views are deleted by index. From kRemotePeer the delete is refused, index 5 does not exist,
  // and index 1 removes by_subject.
  EXPECT_EQ(Word(RequestCode::kDeleteView, 0, Body().I32(1), kRemotePeer), kNoDeleteRight);
  EXPECT_EQ(Word(RequestCode::kDeleteView, 0, Body().I32(5)), kNotFound);
  EXPECT_EQ(Word(RequestCode::kDeleteView, 0, Body().I32(1)), 0);
  EXPECT_EQ(Word(RequestCode::kGetViewCount), 1);
  // After the delete, index 1 no longer exists, so the name request answers with a negative word.
  EXPECT_LT(Word(RequestCode::kGetViewName, 0, Body().I32(1)), 0);
  EXPECT_EQ(DoSql(admin, "SELECT count(*) FROM materials").Word(), 1) << "the table is still there";
}

// Reading the head needs only student's query right. srv_users is reported as kNotFound, just like
// a table that does not exist.
TEST_F(QueryTest, TableHeadDescribesATable) {
  const int32_t link = Login("student", kUserPassword);
  const Reply reply = Send(RequestCode::kGetTableHead, link, Body().Text("materials", 256));
  EXPECT_EQ(reply.Word(), 0);
  ASSERT_EQ(reply.body.size(), 4 + sizeof(TableHeadRecord));
  const auto head = reply.Record<TableHeadRecord>(4);
  EXPECT_EQ(FieldText(head.tableName), "materials");
  EXPECT_EQ(FieldText(head.tableAliasName), Gb("教学素材"));
  EXPECT_EQ(head.recNum, 8);
  EXPECT_EQ(head.fieldCount, 7);
  EXPECT_EQ(Word(RequestCode::kGetTableHead, link, Body().Text("srv_users", 256)), kNotFound);
  EXPECT_EQ(Word(RequestCode::kGetTableHead, link, Body().Text("nothing", 256)), kNotFound);
}

}  // namespace
}  // namespace dbserver::testing
