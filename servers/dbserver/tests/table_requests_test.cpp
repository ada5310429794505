// Libraries and tables: creating them from records, names used as identifiers, records, indexes.
#include "servers/dbserver/tests/core_fixture.h"

namespace dbserver::testing {
namespace {

// Adds to CoreTest's login, SQL and fetch helpers a table creator and a row counter.
class TableTest : public CoreTest {
 protected:
  struct Field {
    std::string name;
    // The defaults make {"a"} a text field with no flags.
    int32_t type = kFieldText;
    int32_t flags = 0;
  };
  // CreateDatabase: the reply word.
  int32_t Create(int32_t link, std::string_view path, std::string_view table,
                 const std::vector<Field>& fields) {
    // Value-initialized, so each member not set below is zero.
    TableHeadRecord head{};
    PutText(head.tableName, table);
    head.fieldCount = static_cast<int32_t>(fields.size());
    Body body;
    // The body is the path in 256 bytes, the table head, then one field record per field. The
    // head's `fieldCount` must match the field records that follow.
    body.Text(path, 256).Record(head);
    for (const Field& field : fields) {
      FieldDefRecord def{};
      PutText(def.fieldName, field.name);
      def.type = field.type;
      def.flags = field.flags;
      body.Record(def);
    }
    return Word(RequestCode::kCreateDatabase, link, body);
  }
  int32_t Count(int32_t link, const std::string& table) {
    // The table name is quoted as an identifier. A failing query returns its reply word; otherwise
    // the one cell is fetched.
    const Reply reply = DoSql(link, "SELECT count(*) FROM " + QuoteIdentifier(table));
    if (reply.Word() != 1) return reply.Word();
    // The query id is the record 4 bytes into the reply. Field 0 of record 0 holds the count, as
    // text.
    return std::stoi(Fetch(link, reply.Record<QueryIdRecord>(4), {0}, 0, 1).at(0).at(0));
  }
};

TEST_F(TableTest, CreateDatabaseRefusesWhatItCannotMake) {
  const int32_t admin = LoginAdmin();
  const std::vector<Field> two = {{"a"}, {"b"}};
  // Each row must be refused. "MATERIALS" clashes with the existing table in spite of its case.
  const struct {
    const char* name;
    int32_t link;
    std::string path;
    const char* table;
    std::vector<Field> fields;
    int32_t expected;
  } rows[] = {
      {"server's prefix", admin, "x", "srv_users2", two, kBadArgument},
      {"SQLite's prefix", admin, "x", "sqlite_x", two, kBadArgument},
      {"empty table name", admin, "x", "", two, kBadArgument},
      {"no fields", admin, "x", "t1", {}, kBadArgument},
      {"duplicate field", admin, "x", "t1", {{"a"}, {"a"}}, kBadArgument},
      {"empty field name", admin, "x", "t1", {{"a"}, {""}}, kBadArgument},
      {"table exists", admin, "x", "MATERIALS", two, kBadArgument},
      {"library name taken", admin, "c:\\lib\\" + Gb("教学素材库") + ".dbf", "t1", two,
       kBadArgument},
      {"without create right", Login("teacher", kUserPassword), "x", "t1", two, kNoCreateRight},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Create(row.link, row.path, row.table, row.fields), row.expected);
  }
  // All the refusals leave the library count at 1, and t1 was never created.
  EXPECT_EQ(Word(RequestCode::kGetLibCount), 1) << "nothing half-made";
  EXPECT_EQ(DoSql(admin, "SELECT * FROM t1").Word(), kSqlError);
}

TEST_F(TableTest, NamesAreIdentifiersNeverSql) {
  const int32_t admin = LoginAdmin();
  // The table and field names carry quotes and SQL. They must end up only as names.
  const std::string table = "x\"; DROP TABLE materials; --";
  const std::string field = "f\") VALUES(1); DELETE FROM materials; --";
  ASSERT_EQ(Create(admin, "c:\\odd.dbf", table, {{"id", kFieldInteger, kFieldPrimaryKey}, {field}}),
            1);
  // materials keeps its eight rows, so neither name ran as SQL.
  EXPECT_EQ(Count(admin, "materials"), 8);
  // Each value is a length word and its bytes; a length of -1 is NULL. Here id is NULL and the
  // field holds "abc".
  const std::string data = Body().I32(-1).I32(3).Bytes("abc");
  EXPECT_EQ(Word(RequestCode::kAddNewRecord, admin,
                 Body().Text(table, 256).I32(static_cast<int32_t>(data.size())).Bytes(data)),
            1);
  EXPECT_EQ(Count(admin, table), 1);
  EXPECT_EQ(Count(admin, "materials"), 8);
  EXPECT_EQ(Word(RequestCode::kIndexOnCol, 0, Body().Text(table, 256).I32(1)), 0);
  // Dropping the table brings the library count back to 1.
  EXPECT_EQ(Word(RequestCode::kDropTable, admin, Body().Text(table, 256)), 0);
  EXPECT_EQ(Count(admin, "materials"), 8);
  EXPECT_EQ(Word(RequestCode::kGetLibCount), 1);
}

TEST_F(TableTest, RecordsAreAddedChangedAndDeletedWithRights) {
  const int32_t admin = LoginAdmin();
  const int32_t teacher = Login("teacher", kUserPassword);  // add and modify, no delete
  const auto add = [&](int32_t link, const std::string& data) {
    return Word(RequestCode::kAddNewRecord, link,
                Body().Text("materials", 256).I32(static_cast<int32_t>(data.size())).Bytes(data));
  };
  // id NULL (numbered by the table), title, subject NULL, kind
  const std::string record = Body().I32(-1).I32(5).Bytes("Title").I32(-1).I32(2).Bytes("kd");
  // The teacher may add; the reply is 9 with eight rows already present.
  EXPECT_EQ(add(teacher, record), 9);
  EXPECT_EQ(add(Login("student", kUserPassword), record), kNoAddRight);
  // The length word says 50, but only 5 bytes follow.
  EXPECT_EQ(add(teacher, Body().I32(-1).I32(50).Bytes("short")), kBadArgument) << "value cut short";
  // A length of -2 is neither NULL nor a length.
  EXPECT_EQ(add(teacher, Body().I32(-2)), kBadArgument);
  std::string tooMany;
  for (int i = 0; i < 8; ++i) tooMany += Body().I32(1).Bytes("1").Data();
  // Eight values for a table of seven fields.
  EXPECT_EQ(add(teacher, tooMany), kBadArgument) << "materials has 7 fields";
  EXPECT_EQ(Count(admin, "materials"), 9);

  const int32_t handle = Word(RequestCode::kGetTableHandle, 0, Body().Text("materials", 256));
  ASSERT_GT(handle, 0);
  const auto setField = [&](int32_t rowid, int32_t field, int32_t flags, std::string_view value,
                            uint32_t peer) {
    // The body is the handle, row id, field, flags, 0, value length, 0, then the value. The peer
    // is passed separately, so the same body is allowed from kLocalPeer and refused from
    // kRemotePeer.
    return Word(RequestCode::kSetFieldData, 0,
                Body()
                    .I32(handle)
                    .I32(rowid)
                    .I32(field)
                    .I32(flags)
                    .I32(0)
                    .I32(static_cast<int32_t>(value.size()))
                    .I32(0)
                    .Bytes(value),
                peer);
  };
  EXPECT_EQ(setField(9, 2, 0, "Music", kLocalPeer), 0);
  // Flags 1 with an empty value stores NULL, as the fetch below shows for kind.
  EXPECT_EQ(setField(9, 3, 1, "", kLocalPeer), 0);
  EXPECT_EQ(setField(9, 2, 0, "x", kRemotePeer), kNoModifyRight);
  EXPECT_EQ(setField(99, 2, 0, "x", kLocalPeer), kNotFound);
  // Field 7 is past the last of the seven fields, 0 to 6.
  EXPECT_EQ(setField(9, 7, 0, "x", kLocalPeer), kNotFound);
  const QueryIdRecord id =
      DoSql(admin, "SELECT subject, kind FROM materials WHERE id = 9").Record<QueryIdRecord>(4);
  EXPECT_EQ(Fetch(admin, id, {0, 1}, 0, 1).at(0), (std::vector<std::string>{"Music", "<NULL>"}));

  const auto remove = [&](int32_t link, int32_t first, int32_t count) {
    // The body is the handle, the first row id, the count, then 0.
    return Word(RequestCode::kDeleteRecord, link, Body().I32(handle).I32(first).I32(count).I32(0));
  };
  EXPECT_EQ(remove(teacher, 9, 1), kNoDeleteRight);
  // Rows 7 and 8 go, so nine rows become seven. A count of 0 deletes nothing and replies 0.
  EXPECT_EQ(remove(admin, 7, 2), 2);
  EXPECT_EQ(remove(admin, 99, 0), 0);
  EXPECT_EQ(Word(RequestCode::kDeleteRecord, admin, Body().I32(4242).I32(1).I32(1).I32(0)),
            kNotFound);
  EXPECT_EQ(Count(admin, "materials"), 7);
}

TEST_F(TableTest, BulkAppendSetsIndexesAsideAndRebuildsThem) {
  const int32_t admin = LoginAdmin();
  // Counts the indexes on materials, read from sqlite_schema.
  const auto indexCount = [&] {
    const Reply reply =
        DoSql(admin,
              "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'materials'");
    return std::stoi(Fetch(admin, reply.Record<QueryIdRecord>(4), {0}, 0, 1).at(0).at(0));
  };
  EXPECT_EQ(Word(RequestCode::kIndexOnCol, 0, Body().Text("materials", 256).I32(2)), 0);
  EXPECT_EQ(Word(RequestCode::kIndexOnCol, 0, Body().Text("materials", 256).I32(3)), 0);
  // Column 9 does not exist, so no index is made.
  EXPECT_EQ(Word(RequestCode::kIndexOnCol, 0, Body().Text("materials", 256).I32(9)), kNotFound);
  EXPECT_EQ(indexCount(), 2);
  EXPECT_EQ(Word(RequestCode::kAppendEnd, 0, Body().Text("materials", 256)), kBadArgument)
      << "no append under way";
  // The reply 2 is the number of indexes set aside; while an append is under way a second start is
  // refused.
  EXPECT_EQ(Word(RequestCode::kAppendStart, 0, Body().Text("materials", 256)), 2);
  EXPECT_EQ(Word(RequestCode::kAppendStart, 0, Body().Text("materials", 256)), kBadArgument);
  EXPECT_EQ(indexCount(), 0);
  EXPECT_EQ(DoSql(admin, "INSERT INTO materials(title) VALUES('bulk')").Word(), 1);
  // Ending the append rebuilds the two indexes and replies their number.
  EXPECT_EQ(Word(RequestCode::kAppendEnd, 0, Body().Text("materials", 256)), 2);
  EXPECT_EQ(indexCount(), 2);
  EXPECT_EQ(Word(RequestCode::kAppendStart, 0, Body().Text("materials", 256), kRemotePeer),
            kNoModifyRight);
}

TEST_F(TableTest, DeactivatedTablesRefuseClientWork) {
  const int32_t admin = LoginAdmin();
  EXPECT_EQ(Word(RequestCode::kEnableTableDeActive, 0, Body().Text("materials", 256), kRemotePeer),
            kNoModifyRight);
  // Deactivation is refused from a remote peer and allowed locally. After it, any SQL touching
  // materials, even through a view, is refused, while SQL that touches no table still runs.
  EXPECT_EQ(Word(RequestCode::kEnableTableDeActive, 0, Body().Text("materials", 256)), 0);
  EXPECT_EQ(DoSql(admin, "SELECT * FROM materials").Word(), kServerPaused);
  EXPECT_EQ(DoSql(admin, "SELECT * FROM recent_materials").Word(), kServerPaused)
      << "also through a view";
  EXPECT_EQ(DoSql(admin, "SELECT 1").Word(), 1);
  EXPECT_EQ(Word(RequestCode::kEnableTableActive, 0, Body().Text("materials", 256)), 0);
  // Reactivated, the table answers again with all eight rows.
  EXPECT_EQ(DoSql(admin, "SELECT * FROM materials").Word(), 8);
  EXPECT_EQ(Word(RequestCode::kEnableTableActive, 0, Body().Text("nothing", 256)), kNotFound);
}

TEST_F(TableTest, LibraryQueriesByNameOrTable) {
  const int32_t student = Login("student", kUserPassword);
  const auto fields = [&](std::string_view name, int32_t field) {
    return Send(RequestCode::kGetLibFields, student, Body().Text(name, 256).I32(field));
  };
  // Field -1 returns every field name joined by commas after the reply word. The word, 39, equals
  // the string's length: 2 + 5 + 7 + 4 + 4 + 4 + 7 letters plus 6 commas.
  const Reply all = fields(Gb("教学素材库"), -1);
  EXPECT_EQ(all.body.substr(4), "id,title,subject,kind,file,size,created");
  EXPECT_EQ(all.Word(), 39);
  EXPECT_EQ(fields("materials", 1).body.substr(4), "title");
  // Field 7 is past the last field, and server tables such as srv_users are refused.
  EXPECT_LT(fields("materials", 7).Word(), 0);
  EXPECT_LT(fields("srv_users", -1).Word(), 0);
  EXPECT_EQ(Word(RequestCode::kGetTableSize, student, Body().Text("materials", 256)) > 100, true);
  EXPECT_EQ(Word(RequestCode::kPackDatabase, student, Body().Text("materials", 256)),
            kNoModifyRight);
  // The log is printed if packing by library name fails.
  EXPECT_EQ(Word(RequestCode::kPackDatabase, LoginAdmin(), Body().Text(Gb("教学素材库"), 256)), 0)
      << testing_support::ReadFileBytes(m_dir / "dbserver.log");
  EXPECT_EQ(Word(RequestCode::kDropTable, student, Body().Text("materials", 256)), kNoDeleteRight);
  // The record count by library name is materials' eight rows.
  EXPECT_EQ(Word(RequestCode::kSystemGetRecCountFromDbs, 0, Body().Text(Gb("教学素材库"), 256)), 8);
  EXPECT_EQ(Word(RequestCode::kSystemGetRecCountFromDbs, 0, Body().Text("nothing", 256)),
            kNotFound);
}

}  // namespace
}  // namespace dbserver::testing
