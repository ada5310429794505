/*
 * Answers the protocol's library and table requests against the catalog and the SQLite file. Most
 * handlers read their whole request from call.in first, then call call.Admit, then check rights
 * with RequireTable or RequireRight, and only then touch the database and answer on call.out, or
 * with call.Refuse. Names enter SQL text through QuoteIdentifier and values through bound
 * parameters. Two pieces of state last across calls: m_openTables counts OpenTable calls per
 * handle, and m_appending, together with srv_suspended_indexes, marks the tables between
 * AppendStart and AppendEnd.
 */
#include "servers/dbserver/table_requests.h"

#include <algorithm>

#include "servers/dbserver/login_table.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

// Bounds the count a client gives in CreateDatabase before a vector of that size is allocated.
constexpr int32_t kMaxFieldDefs = 256;
constexpr size_t kLibFieldsCapacity = 1020;  // the client's 1024-byte reply less the length word

// Sizes and counts past the i32 range are reported at its edge: 3,000,000,000 becomes
// 2,147,483,647.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The library name of a path: its last component without extension ("d:\lib\素材.dbf" -> "素材").
std::string LibraryNameOfPath(std::string_view path) {
  // Any of backslash, slash or colon ends the folder part, so "c:lib" gives "lib". A path ending
  // in a separator gives an empty name, which CreateDatabase replaces with the table name.
  const size_t slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // dot > 0 keeps a name that starts with its only dot, so ".hidden" stays whole, while "a.b.dbf"
  // gives "a.b".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// Any type other than integer, real or blob, including unknown codes, is declared TEXT.
const char* DeclaredType(int32_t type) {
  switch (type) {
    case kFieldInteger:
      return "INTEGER";
    case kFieldReal:
      return "REAL";
    case kFieldBlob:
      return "BLOB";
    default:
      return "TEXT";
  }
}

// The columns a client defines, or nullopt when a name is not accepted or comes twice.
std::optional<std::vector<ColumnInfo>> ColumnsOf(const std::vector<FieldDefRecord>& defs) {
  std::vector<ColumnInfo> columns;
  for (const FieldDefRecord& def : defs) {
    ColumnInfo column;
    column.name = FieldText(def.fieldName);
    column.alias = FieldText(def.aliasName);
    // Depends on kFieldText and kFieldBlob bounding the accepted codes; a code outside that range
    // is stored as text.
    column.type = def.type >= kFieldText && def.type <= kFieldBlob ? def.type : kFieldText;
    column.width = def.width;
    column.decimals = def.decimals;
    // Only the primary-key and not-null bits are kept; any other flag bit the client sends is
    // dropped.
    column.flags = def.flags & (kFieldPrimaryKey | kFieldNotNull);
    const bool duplicate = std::any_of(columns.begin(), columns.end(),
                                       [&](const ColumnInfo& c) { return c.name == column.name; });
    // Names are compared byte for byte against the columns already accepted; with at most 256
    // definitions, the quadratic search is small.
    if (!IsAcceptableName(column.name) || duplicate) return std::nullopt;
    columns.push_back(std::move(column));
  }
  return columns;
}

// The CREATE TABLE statement of `columns`: names quoted, types and constraints from fixed words.
std::string CreateTableSql(const std::string& table, const std::vector<ColumnInfo>& columns) {
  // For columns id (integer, primary key) and title (text, not null), this gives CREATE TABLE t
  // (id INTEGER, title TEXT NOT NULL, PRIMARY KEY (id)), with each name as QuoteIdentifier writes
  // it. Several primary-key columns make one composite key.
  std::string sql = "CREATE TABLE " + QuoteIdentifier(table) + " (";
  std::string primaryKey;
  for (const ColumnInfo& column : columns) {
    // Compares addresses, so every column except the first is preceded by a comma.
    if (&column != &columns.front()) sql += ", ";
    sql += QuoteIdentifier(column.name) + " " + DeclaredType(column.type);
    if (column.flags & kFieldNotNull) sql += " NOT NULL";
    if (column.flags & kFieldPrimaryKey)
      primaryKey += (primaryKey.empty() ? "" : ", ") + QuoteIdentifier(column.name);
  }
  if (!primaryKey.empty()) sql += ", PRIMARY KEY (" + primaryKey + ")";
  return sql + ")";
}

// Binds a value for a column: bytes for BLOB columns, text otherwise (SQLite's column affinity
// turns numbers given as text into numbers).
void BindValue(SqliteStatement& stmt, int index, const ColumnInfo& column, std::string_view value) {
  if (column.type == kFieldBlob) {
    stmt.BindBlob(index, value);
  } else {
    stmt.Bind(index, value);
  }
}

}  // namespace

TableRequests::TableRequests(SqliteDb& db, Clock& clock,
                             std::function<std::string()> serverUsername)
    : m_db(db), m_clock(clock), m_serverUsername(std::move(serverUsername)), m_catalog(db) {}

void TableRequests::GetLibCount(Call& call) {
  // Admit decides whether anything is answered; on a refusal nothing is written here.
  if (call.Admit()) call.out.I32(m_catalog.LibraryCount());
}

void TableRequests::GetLibInfo(Call& call) {
  const int32_t libNo = call.in.I32();
  if (!call.Admit()) return;
  const std::optional<Library> library = m_catalog.LibraryAt(libNo);
  if (!library) return call.Refuse(kNotFound);
  // Value-initialized, so text fields not filled below stay zero bytes, and the size fields stay 0
  // for a library whose table is not a user table.
  LibInfoRecord info{};
  PutText(info.libpath, library->libpath);
  PutText(info.libname, library->libname);
  info.version = library->version;
  info.subVersion = library->subVersion;
  PutText(info.tableName, library->tableName);
  PutText(info.tableAliasName, library->alias);
  PutText(info.tableOwner, library->owner);
  PutText(info.createTime, library->created);
  PutText(info.modifyTime, library->modified);
  info.languadCode = library->language;
  if (m_catalog.IsUserTable(library->tableName)) {
    info.datasize = Clamp32(m_catalog.DataSize(library->tableName));
    info.fieldNum = static_cast<int32_t>(m_catalog.Columns(library->tableName).size());
    info.recNum = Clamp32(m_catalog.RecordCount(library->tableName));
  }
  call.out.I32(kOk).Record(info);
}

void TableRequests::GetLibFields(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  const int32_t field = call.in.I32();
  if (!call.Admit()) return;
  const std::optional<Library> library = m_catalog.FindLibrary(name);
  // The name may be a library name or a bare table name; the rights are then checked on the table
  // it resolves to.
  const std::string table = library ? library->tableName : name;
  if (!call.RequireTable(table)) return;
  const std::vector<ColumnInfo> columns = m_catalog.Columns(table);
  std::string text;
  if (field < 0) {
    for (const ColumnInfo& column : columns) {
      // Names are joined with commas, stopping before the first name that would pass 1020 bytes:
      // with 1015 bytes written, a 5-byte name would need 1021 and is left out, along with all
      // names after it.
      if (text.size() + column.name.size() + (text.empty() ? 0 : 1) > kLibFieldsCapacity) break;
      if (!text.empty()) text.push_back(',');
      text += column.name;
    }
  } else if (static_cast<size_t>(field) < columns.size()) {
    text = columns[static_cast<size_t>(field)].name.substr(0, kLibFieldsCapacity);
  } else {
    return call.Refuse(kNotFound);
  }
  // The answer is a length word followed by that many bytes, with no terminating zero.
  call.out.I32(static_cast<int32_t>(text.size())).Bytes(text);
}

void TableRequests::AppendDatabase(Call& call) {
  const std::string targetName = call.in.Text(255);
  const std::string sourceName = call.in.Text(255);
  if (!call.Admit()) return;
  const std::optional<Library> target = m_catalog.FindLibrary(targetName);
  const std::optional<Library> source = m_catalog.FindLibrary(sourceName);
  if (!target || !source) return call.Refuse(kNotFound);
  // Appending a table to itself is refused before any rights are checked.
  if (target->tableName == source->tableName) return call.Refuse(kBadArgument);
  if (!call.RequireTable(target->tableName) ||
      !call.RequireTable(source->tableName, kRightQuery, kNoQueryRight)) {
    return;
  }
  if (!m_catalog.IsActive(target->tableName) || !m_catalog.IsActive(source->tableName)) {
    return call.Refuse(kServerPaused);
  }
  // Fields present in both, by name; the target numbers its own records.
  const std::vector<ColumnInfo> sourceColumns = m_catalog.Columns(source->tableName);
  std::string list;
  for (const ColumnInfo& column : m_catalog.Columns(target->tableName)) {
    // An integer primary key is left out so that the target gives the copied rows its own numbers.
    // Copying them would collide with rows already there.
    const bool ownsRowId = (column.flags & kFieldPrimaryKey) != 0 && column.type == kFieldInteger;
    const bool inSource = std::any_of(sourceColumns.begin(), sourceColumns.end(),
                                      [&](const ColumnInfo& c) { return c.name == column.name; });
    if (ownsRowId || !inSource) continue;
    if (!list.empty()) list += ", ";
    list += QuoteIdentifier(column.name);
  }
  // Refused when the two tables share no column apart from such a key.
  if (list.empty()) return call.Refuse(kBadArgument);
  m_db.Exec(("INSERT INTO " + QuoteIdentifier(target->tableName) + " (" + list + ") SELECT " +
             list + " FROM " + QuoteIdentifier(source->tableName))
                .c_str());
  // Changes gives the rows inserted by this one statement.
  const int32_t appended = m_db.Changes();
  m_catalog.TouchTable(target->tableName, LocalStamp(m_clock.Now()));
  call.out.I32(appended);
}

void TableRequests::PackDatabase(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<Library> library = m_catalog.FindLibrary(name);
  if (!call.RequireTable(library ? library->tableName : name)) return;
  // Only the named table's rights are checked, though VACUUM rewrites every table in the file.
  m_db.Exec("VACUUM");  // SQLite packs the whole file, the library's table with it
  call.out.I32(kOk);
}

void TableRequests::CreateDatabase(Call& call) {
  const std::string path = call.in.Text(kNameFieldSize);
  const auto head = call.in.Record<TableHeadRecord>();
  // A count out of range marks the whole request as malformed rather than refusing it, since the
  // records that follow could not be read.
  if (head.fieldCount < 0 || head.fieldCount > kMaxFieldDefs) {
    call.malformed = true;
    return;
  }
  std::vector<FieldDefRecord> defs(static_cast<size_t>(head.fieldCount));
  for (FieldDefRecord& def : defs) def = call.in.Record<FieldDefRecord>();
  // RequireRight takes no table, since the table does not exist yet.
  if (!call.Admit() || !call.RequireRight()) return;

  const std::string table = FieldText(head.tableName);
  std::string libname = LibraryNameOfPath(path);
  if (libname.empty()) libname = table;
  // The table needs an acceptable name and at least one field, and neither its library name nor
  // its table name may already be in use.
  if (!IsAcceptableName(table) || defs.empty() || m_catalog.FindLibraryByName(libname) ||
      m_catalog.IsNameTaken(table)) {
    return call.Refuse(kBadArgument);
  }
  const std::optional<std::vector<ColumnInfo>> columns = ColumnsOf(defs);
  if (!columns) return call.Refuse(kBadArgument);

  Library library;
  library.libpath = path;
  library.libname = libname;
  library.tableName = table;
  library.alias = FieldText(head.tableAliasName);
  library.owner = FieldText(head.tableOwner);
  if (library.owner.empty()) library.owner = call.login->userName;
  library.created = LocalStamp(m_clock.Now());
  library.modified = library.created;
  // The CREATE TABLE and all catalog writes are committed together.
  SqliteTransaction transaction(m_db);
  m_db.Exec(CreateTableSql(table, *columns).c_str());
  m_catalog.SetFieldDetails(table, *columns);
  m_catalog.AddLibrary(library);
  m_catalog.HandleOf(table);
  transaction.Commit();
  call.out.I32(m_catalog.LibraryCount() - 1);  // the new library's number
}

void TableRequests::ReIndexDatabase(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<Library> library = m_catalog.FindLibrary(name);
  const std::string table = library ? library->tableName : name;
  if (!call.RequireTable(table)) return;
  m_db.Exec(("REINDEX " + QuoteIdentifier(table)).c_str());
  call.out.I32(kOk);
}

void TableRequests::ReIndexDatabaseAtRecId(Call& call) {
  const int32_t recId = call.in.I32();
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<Library> library = m_catalog.FindLibrary(name);
  const std::string table = library ? library->tableName : name;
  if (!call.RequireTable(table)) return;
  // Checked only after the rights, so a negative recId from a caller without rights is answered
  // like any other request from that caller.
  if (recId < 0) return call.Refuse(kBadArgument);
  // SQLite rebuilds an index whole; the answer says how many records from recId on it covered.
  m_db.Exec(("REINDEX " + QuoteIdentifier(table)).c_str());
  // Counts the rows from recId on: with rows 1 to 10 and recId 5, the answer is 6.
  SqliteStatement count =
      m_db.Prepare("SELECT count(*) FROM " + QuoteIdentifier(table) + " WHERE rowid >= ?1");
  count.Bind(1, int64_t{recId});
  // count(*) always yields one row, so the result of Step is not checked.
  count.Step();
  call.out.I32(Clamp32(count.Int(0)));
}

void TableRequests::AddNewRecord(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  const int32_t dataLength = call.in.I32();
  if (dataLength < 0) {
    call.malformed = true;
    return;
  }
  const std::string_view data = call.in.Bytes(static_cast<size_t>(dataLength));
  if (!call.Admit() || !call.RequireTable(table)) return;
  if (!m_catalog.IsActive(table)) return call.Refuse(kServerPaused);

  // The data: for each field in table order, an i32 length (-1 for NULL) and that many bytes.
  const std::vector<ColumnInfo> columns = m_catalog.Columns(table);
  WireReader values(data);
  std::vector<std::optional<std::string_view>> parsed;
  // Fewer values than columns is allowed: only the first columns are named and the rest take their
  // defaults. With three columns and two values, the first two columns get them.
  while (values.Remaining() > 0) {
    const int32_t length = values.I32();
    // The column check comes before the push, so it refuses a value that arrives after every
    // column already has one.
    if (length < -1 || parsed.size() == columns.size()) return call.Refuse(kBadArgument);
    parsed.push_back(length < 0 ? std::nullopt
                                : std::optional(values.Bytes(static_cast<size_t>(length))));
    // Ok turns false when a length runs past the end of the data.
    if (!values.Ok()) return call.Refuse(kBadArgument);
  }
  std::string names;
  std::string marks;
  for (size_t i = 0; i < parsed.size(); ++i) {
    names += (i ? ", " : "") + QuoteIdentifier(columns[i].name);
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  // With no values at all, the row takes every default.
  SqliteStatement insert =
      m_db.Prepare(parsed.empty() ? "INSERT INTO " + QuoteIdentifier(table) + " DEFAULT VALUES"
                                  : "INSERT INTO " + QuoteIdentifier(table) + " (" + names +
                                        ") VALUES (" + marks + ")");
  for (size_t i = 0; i < parsed.size(); ++i) {
    if (parsed[i]) {
      BindValue(insert, static_cast<int>(i + 1), columns[i], *parsed[i]);
    } else {
      insert.BindNull(static_cast<int>(i + 1));
    }
  }
  insert.Run();
  m_catalog.TouchTable(table, LocalStamp(m_clock.Now()));
  // The rowid SQLite gave the row, clamped to i32.
  call.out.I32(Clamp32(m_db.LastInsertRowId()));  // the new record's number
}

void TableRequests::DeleteRecord(Call& call) {
  const int32_t handle = call.in.I32();
  const int32_t recordId = call.in.I32();
  const int32_t count = call.in.I32();
  // Reserved words are still read, so the request is consumed in full before Admit.
  call.in.I32();  // reserved
  if (!call.Admit()) return;
  const std::optional<std::string> table = m_catalog.TableOfHandle(handle);
  if (!table) return call.Refuse(kNotFound);
  if (!call.RequireTable(*table)) return;
  if (!m_catalog.IsActive(*table)) return call.Refuse(kServerPaused);
  // Deletes rowids in [recordId, recordId + count): recordId 7 with count 3 removes 7, 8 and 9
  // where they exist. A count below 1 is taken as 1.
  m_db.Prepare("DELETE FROM " + QuoteIdentifier(*table) + " WHERE rowid >= ?1 AND rowid < ?1 + ?2")
      .Bind(1, int64_t{recordId})
      .Bind(2, int64_t{std::max(count, 1)})
      .Run();
  // The rows actually deleted, which can be fewer than the count.
  const int32_t deleted = m_db.Changes();
  m_catalog.TouchTable(*table, LocalStamp(m_clock.Now()));
  call.out.I32(deleted);
}

void TableRequests::SetFieldData(Call& call) {
  const int32_t handle = call.in.I32();
  const int32_t recordId = call.in.I32();
  const int32_t field = call.in.I32();
  const int32_t flags = call.in.I32();
  call.in.I32();  // reserved
  const int32_t dataLength = call.in.I32();
  call.in.I32();  // reserved
  if (dataLength < 0) {
    call.malformed = true;
    return;
  }
  const std::string_view data = call.in.Bytes(static_cast<size_t>(dataLength));
  if (!call.Admit()) return;
  const std::optional<std::string> table = m_catalog.TableOfHandle(handle);
  if (!table) return call.Refuse(kNotFound);
  if (!m_catalog.IsActive(*table)) return call.Refuse(kServerPaused);
  const std::vector<ColumnInfo> columns = m_catalog.Columns(*table);
  if (field < 0 || static_cast<size_t>(field) >= columns.size()) return call.Refuse(kNotFound);
  const ColumnInfo& column = columns[static_cast<size_t>(field)];
  SqliteStatement update = m_db.Prepare("UPDATE " + QuoteIdentifier(*table) + " SET " +
                                        QuoteIdentifier(column.name) + " = ?1 WHERE rowid = ?2");
  // Only bit 1 is read; with it set, the data is ignored.
  if (flags & 1) {  // 1: set NULL
    update.BindNull(1);
  } else {
    BindValue(update, 1, column, data);
  }
  update.Bind(2, int64_t{recordId}).Run();
  // No row has that rowid; the table's modified time is then left alone.
  if (m_db.Changes() == 0) return call.Refuse(kNotFound);
  m_catalog.TouchTable(*table, LocalStamp(m_clock.Now()));
  call.out.I32(kOk);
}

void TableRequests::OpenTable(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  const int32_t handle = m_catalog.HandleOf(table);
  // Each OpenTable raises the handle's count, so repeated opens need as many CloseTable calls.
  ++m_openTables[handle];
  call.out.I32(handle);
}

void TableRequests::CloseTable(Call& call) {
  const int32_t handle = call.in.I32();
  if (!call.Admit()) return;
  const auto it = m_openTables.find(handle);
  if (it == m_openTables.end()) return call.Refuse(kNotFound);
  // An entry is removed when its count reaches zero; a later close of that handle is refused as
  // not found.
  if (--it->second == 0) m_openTables.erase(it);
  call.out.I32(kOk);
}

void TableRequests::DropTable(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  // The handle is looked up before the catalog forgets the table, so its open count can be erased
  // after the drop.
  const int32_t handle = m_catalog.HandleOf(table);
  SqliteTransaction transaction(m_db);
  m_db.Exec(("DROP TABLE " + QuoteIdentifier(table)).c_str());
  m_catalog.ForgetTable(table);
  transaction.Commit();
  m_openTables.erase(handle);
  m_appending.erase(table);
  call.out.I32(kOk);
}

void TableRequests::ImportTable(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  // Registers an existing table as a library, refused when it already is one by table name, or
  // when a library already has that name.
  if (m_catalog.FindLibraryByTable(table) || m_catalog.FindLibraryByName(table)) {
    return call.Refuse(kBadArgument);
  }
  Library library;
  library.libpath = "\\" + table;
  library.libname = table;
  library.tableName = table;
  library.alias = table;
  library.owner = m_serverUsername();
  library.created = LocalStamp(m_clock.Now());
  library.modified = library.created;
  m_catalog.AddLibrary(library);
  m_catalog.HandleOf(table);
  call.out.I32(m_catalog.LibraryCount() - 1);
}

void TableRequests::AppendStart(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  // A second AppendStart on a table already in an append is refused.
  if (m_appending.count(table) != 0) return call.Refuse(kBadArgument);
  // Indexes are set aside during a bulk append and rebuilt once at its end.
  SqliteTransaction transaction(m_db);
  // sql IS NOT NULL leaves out the automatic indexes behind UNIQUE and PRIMARY KEY constraints,
  // which cannot be dropped.
  SqliteStatement indexes = m_db.Prepare(
      "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT "
      "NULL");
  indexes.Bind(1, table);
  int32_t suspended = 0;
  std::vector<std::string> names;
  // Each index's SQLite-written CREATE text is kept in srv_suspended_indexes, so AppendEnd can
  // rebuild it even after a restart.
  while (indexes.Step()) {
    m_db.Prepare(
            "INSERT INTO srv_suspended_indexes(table_name, index_name, sql) VALUES(?1, ?2, ?3)")
        .Bind(1, table)
        .Bind(2, indexes.Text(0))
        .Bind(3, indexes.Text(1))
        .Run();
    names.push_back(indexes.Text(0));
    ++suspended;
  }
  // The drops wait until the SELECT over sqlite_schema has finished.
  for (const std::string& name : names) m_db.Exec(("DROP INDEX " + QuoteIdentifier(name)).c_str());
  transaction.Commit();
  m_appending.insert(table);
  call.out.I32(suspended);
}

void TableRequests::AppendEnd(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  SqliteStatement suspended =
      m_db.Prepare("SELECT sql FROM srv_suspended_indexes WHERE table_name = ?1");
  suspended.Bind(1, table);
  // All statements are read before any is run, which also covers an append with no indexes, giving
  // zero.
  std::vector<std::string> statements;
  while (suspended.Step()) statements.push_back(suspended.Text(0));
  // After a restart only the kept indexes tell that an append was under way.
  if (m_appending.count(table) == 0 && statements.empty()) return call.Refuse(kBadArgument);
  SqliteTransaction transaction(m_db);
  // Rebuilt inside one transaction with the deletion of the kept rows, so the indexes and their
  // records change together.
  for (const std::string& sql : statements)
    m_db.Exec(sql.c_str());  // SQLite's own CREATE INDEX text
  m_db.Prepare("DELETE FROM srv_suspended_indexes WHERE table_name = ?1").Bind(1, table).Run();
  transaction.Commit();
  m_appending.erase(table);
  call.out.I32(static_cast<int32_t>(statements.size()));
}

void TableRequests::IndexOnCol(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  const int32_t column = call.in.I32();
  if (!call.Admit() || !call.RequireTable(table)) return;
  const std::vector<ColumnInfo> columns = m_catalog.Columns(table);
  if (column < 0 || static_cast<size_t>(column) >= columns.size()) return call.Refuse(kNotFound);
  const std::string& name = columns[static_cast<size_t>(column)].name;
  // The index name is "idx_" + table + "_" + column, so materials and title give
  // idx_materials_title. IF NOT EXISTS makes a repeated request a no-op.
  m_db.Exec(("CREATE INDEX IF NOT EXISTS " + QuoteIdentifier("idx_" + table + "_" + name) + " ON " +
             QuoteIdentifier(table) + " (" + QuoteIdentifier(name) + ")")
                .c_str());
  call.out.I32(kOk);
}

void TableRequests::OpimizeIndex(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  // ANALYZE gathers statistics for the query planner; it does not rebuild the indexes.
  m_db.Exec(("ANALYZE " + QuoteIdentifier(table)).c_str());
  call.out.I32(kOk);
}

void TableRequests::EnableTableActive(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  // AppendDatabase, AddNewRecord, DeleteRecord and SetFieldData refuse work on an inactive table
  // with kServerPaused.
  m_catalog.SetActive(table, true);
  call.out.I32(kOk);
}

void TableRequests::EnableTableDeActive(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  m_catalog.SetActive(table, false);
  call.out.I32(kOk);
}

void TableRequests::GetTableHandle(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  call.out.I32(m_catalog.HandleOf(table));
}

void TableRequests::GetTableFieldCount(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  call.out.I32(static_cast<int32_t>(m_catalog.Columns(table).size()));
}

void TableRequests::GetTableFieldInfo(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  call.in.I32();  // reserved
  if (!call.Admit() || !call.RequireTable(table)) return;
  const std::vector<ColumnInfo> columns = m_catalog.Columns(table);
  // The status and the count come first, then one record per column in table order.
  call.out.I32(kOk).I32(static_cast<int32_t>(columns.size()));
  for (const ColumnInfo& column : columns) {
    FieldDefRecord def{};
    PutText(def.fieldName, column.name);
    PutText(def.aliasName, column.alias);
    def.type = column.type;
    def.width = column.width;
    def.decimals = column.decimals;
    def.flags = column.flags;
    call.out.Record(def);
  }
}

void TableRequests::GetTableFieldColHandle(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  const std::string columnName = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  const std::vector<ColumnInfo> columns = m_catalog.Columns(table);
  const auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const ColumnInfo& c) { return c.name == columnName; });
  if (it == columns.end()) return call.Refuse(kNotFound);
  // The column's position, the same field number that SetFieldData and IndexOnCol take.
  call.out.I32(static_cast<int32_t>(it - columns.begin()));
}

void TableRequests::GetTableSize(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  call.out.I32(Clamp32(m_catalog.DataSize(table)));
}

void TableRequests::GetTablePath(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  const std::optional<Library> library = m_catalog.FindLibraryByTable(table);
  if (!library) return call.Refuse(kNotFound);
  call.out.I32(kOk).Text(library->libpath, kNameFieldSize);
}

}  // namespace dbserver
