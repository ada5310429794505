// The connection owner: statements kept for reuse and the connection's one authorizer.
#include "servers/support/sqlite_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace server_support::testing {
namespace {

// Each test gets a fresh fixture and so a fresh private ":memory:" database, holding table t with
// the rows 1, 2 and 3.
class SqliteDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_db.Exec("CREATE TABLE t(value INTEGER)");
    m_db.Exec("INSERT INTO t VALUES(1), (2), (3)");
  }

  // Statements of the connection that are part-way through a run (and so hold a read).
  int BusyStatements() {
    int busy = 0;
    // sqlite3_next_stmt walks every prepared statement of the connection, kept ones included;
    // sqlite3_stmt_busy is true for one that was stepped but not yet reset or finished.
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(m_db.Handle(), nullptr); stmt != nullptr;
         stmt = sqlite3_next_stmt(m_db.Handle(), stmt)) {
      busy += sqlite3_stmt_busy(stmt) ? 1 : 0;
    }
    return busy;
  }

  SqliteDb m_db{":memory:"};
};

TEST_F(SqliteDbTest, KeptStatementComesBackUnboundAndIdle) {
  {
    SqliteStatement first = m_db.PrepareKept("SELECT ?1, value FROM t ORDER BY value");
    first.Bind(1, int64_t{5});
    ASSERT_TRUE(first.Step());
    EXPECT_EQ(first.Int(0), 5);
    // One row was read and more remain, so this statement alone is mid-run.
    EXPECT_EQ(BusyStatements(), 1);
  }  // left after its first row
  EXPECT_EQ(BusyStatements(), 0) << "done with it ends its read at once";

  SqliteStatement again = m_db.PrepareKept("SELECT ?1, value FROM t ORDER BY value");
  ASSERT_TRUE(again.Step());
  // ?1 was not bound in this use, and an unbound parameter reads as NULL.
  EXPECT_TRUE(again.IsNull(0)) << "the earlier binding is gone";
  EXPECT_EQ(again.Int(1), 1) << "it runs from the first row again";
}

TEST_F(SqliteDbTest, SameTextInUseTwiceAtOnceRunsTwoStatements) {
  constexpr const char* kSql = "SELECT value FROM t ORDER BY value";
  std::vector<int64_t> pairs;
  // Each round: 3 outer rows times 3 inner rows give 9 pairs, each the outer value times 10 plus
  // the inner value.
  for (int round = 0; round < 2; ++round) {  // the second round takes the kept statements
    SqliteStatement outer = m_db.PrepareKept(kSql);
    while (outer.Step()) {
      SqliteStatement inner = m_db.PrepareKept(kSql);
      while (inner.Step()) pairs.push_back(outer.Int(0) * 10 + inner.Int(0));
    }
  }
  // Two rounds of 9 give 18; the first pair is 1 and 1, so 11, and index 8 ends round one with 3
  // and 3, so 33.
  ASSERT_EQ(pairs.size(), 18u);
  EXPECT_EQ(pairs.front(), 11);
  EXPECT_EQ(pairs[8], 33);
  EXPECT_EQ(pairs.back(), 33);
}

TEST_F(SqliteDbTest, KeptStatementFollowsSchemaChanges) {
  constexpr const char* kSql = "SELECT * FROM t";
  {
    SqliteStatement before = m_db.PrepareKept(kSql);
    ASSERT_TRUE(before.Step());
    EXPECT_EQ(before.ColumnCount(), 1);
  }
  // Rows already in t read the new column's default 'n'; the same SQL text must now give two
  // columns.
  m_db.Exec("ALTER TABLE t ADD COLUMN note TEXT DEFAULT 'n'");
  SqliteStatement after = m_db.PrepareKept(kSql);
  ASSERT_TRUE(after.Step());
  EXPECT_EQ(after.ColumnCount(), 2);
  EXPECT_EQ(after.Text(1), "n");
}

// Counts each call through its user pointer and denies only reads of table t, so preparing any
// statement that reads t fails.
int DenyReadingT(void* calls, int action, const char* table, const char*, const char*,
                 const char*) {
  ++*static_cast<int*>(calls);
  return action == SQLITE_READ && table != nullptr && std::strcmp(table, "t") == 0 ? SQLITE_DENY
                                                                                   : SQLITE_OK;
}

TEST_F(SqliteDbTest, AuthorizerDecidesOnlyWhileSet) {
  {
    // Prepared and kept before any authorizer is set.
    SqliteStatement kept = m_db.PrepareKept("SELECT count(*) FROM t");
    ASSERT_TRUE(kept.Step());
  }
  int calls = 0;
  m_db.SetAuthorizer(DenyReadingT, &calls);
  EXPECT_THROW(m_db.Prepare("SELECT value FROM t"), SqliteError);
  EXPECT_GT(calls, 0);
  m_db.ClearAuthorizer();

  const int callsWhileSet = calls;
  SqliteStatement fresh = m_db.Prepare("SELECT value FROM t");
  EXPECT_TRUE(fresh.Step());
  // The statement kept from before still counts all 3 rows, and the callback was not called for
  // either prepare.
  SqliteStatement kept = m_db.PrepareKept("SELECT count(*) FROM t");
  ASSERT_TRUE(kept.Step());
  EXPECT_EQ(kept.Int(0), 3);
  EXPECT_EQ(calls, callsWhileSet) << "a cleared authorizer is never asked";
}

}  // namespace
}  // namespace server_support::testing
