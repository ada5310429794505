// The server's catalogue of libraries, tables and views in SQLite.
#include "servers/dbserver/catalog_store.h"

#include <algorithm>
#include <cctype>

#include "platform/core/ascii_case.h"

namespace dbserver {
namespace {

constexpr const char* kLibraryColumns =
    "libpath, libname, table_name, alias, owner, created, modified, version, sub_version, language";

// Columns are read by position in kLibraryColumns order.
Library ReadLibrary(const SqliteStatement& row) {
  Library l;
  l.libpath = row.Text(0);
  l.libname = row.Text(1);
  l.tableName = row.Text(2);
  l.alias = row.Text(3);
  l.owner = row.Text(4);
  l.created = row.Text(5);
  l.modified = row.Text(6);
  l.version = static_cast<int32_t>(row.Int(7));
  l.subVersion = static_cast<int32_t>(row.Int(8));
  l.language = static_cast<int32_t>(row.Int(9));
  return l;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// For example, "BIGINT" maps to integer, "VARCHAR(20)" to text and "" to blob. Anything else, such
// as "DOUBLE" or "NUMERIC", is reported as real.
int32_t FieldTypeOf(std::string_view declared) {
  const std::string upper = platform::ToUpperAscii(declared);
  // SQLite's own affinity rules, in its order.
  if (upper.find("INT") != std::string::npos) return kFieldInteger;
  if (upper.find("CHAR") != std::string::npos || upper.find("CLOB") != std::string::npos ||
      upper.find("TEXT") != std::string::npos) {
    return kFieldText;
  }
  if (upper.empty() || upper.find("BLOB") != std::string::npos) return kFieldBlob;
  return kFieldReal;
}

}  // namespace

// The prefixes ignore ASCII case, so "SRV_users" and "Sqlite_Master" are reserved too.
bool IsReservedName(std::string_view name) {
  return StartsWithNoCase(name, "srv_") || StartsWithNoCase(name, "sqlite_");
}

bool IsAcceptableName(std::string_view name) {
  // Names of 1 to 127 bytes, not reserved, with no control byte (below 0x20, or DEL). Every other
  // byte, non-ASCII included, is accepted.
  if (name.empty() || name.size() > 127 || IsReservedName(name)) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

int32_t CatalogStore::LibraryCount() {
  SqliteStatement stmt = m_db.PrepareKept("SELECT count(*) FROM srv_libraries");
  stmt.Step();
  return static_cast<int32_t>(stmt.Int(0));
}

// The same positional lookup as FindBySerial, in lib_id order. Negative numbers return nullopt
// without a query.
std::optional<Library> CatalogStore::LibraryAt(int32_t libNo) {
  if (libNo < 0) return std::nullopt;
  SqliteStatement stmt = m_db.PrepareKept(std::string("SELECT ") + kLibraryColumns +
                                          " FROM srv_libraries ORDER BY lib_id LIMIT 1 OFFSET ?1");
  stmt.Bind(1, int64_t{libNo});
  if (!stmt.Step()) return std::nullopt;
  return ReadLibrary(stmt);
}

// Only the first matching row is read.
std::optional<Library> CatalogStore::FindLibraryByName(std::string_view libname) {
  SqliteStatement stmt = m_db.PrepareKept(std::string("SELECT ") + kLibraryColumns +
                                          " FROM srv_libraries WHERE libname = ?1");
  stmt.Bind(1, libname);
  if (!stmt.Step()) return std::nullopt;
  return ReadLibrary(stmt);
}

std::optional<Library> CatalogStore::FindLibraryByTable(std::string_view tableName) {
  SqliteStatement stmt = m_db.PrepareKept(std::string("SELECT ") + kLibraryColumns +
                                          " FROM srv_libraries WHERE table_name = ?1");
  stmt.Bind(1, tableName);
  if (!stmt.Step()) return std::nullopt;
  return ReadLibrary(stmt);
}

void CatalogStore::AddLibrary(const Library& l) {
  m_db.PrepareKept(std::string("INSERT INTO srv_libraries(") + kLibraryColumns +
                   ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .Bind(1, l.libpath)
      .Bind(2, l.libname)
      .Bind(3, l.tableName)
      .Bind(4, l.alias)
      .Bind(5, l.owner)
      .Bind(6, l.created)
      .Bind(7, l.modified)
      .Bind(8, int64_t{l.version})
      .Bind(9, int64_t{l.subVersion})
      .Bind(10, int64_t{l.language})
      .Run();
}

void CatalogStore::RemoveLibraryOfTable(std::string_view tableName) {
  m_db.PrepareKept("DELETE FROM srv_libraries WHERE table_name = ?1").Bind(1, tableName).Run();
}

void CatalogStore::TouchTable(std::string_view tableName, std::string_view stamp) {
  m_db.PrepareKept("UPDATE srv_libraries SET modified = ?2 WHERE table_name = ?1")
      .Bind(1, tableName)
      .Bind(2, stamp)
      .Run();
}

// Empty and reserved names are refused before any query. After that, only an existing SQLite table
// counts, never a view.
bool CatalogStore::IsUserTable(std::string_view name) {
  if (name.empty() || IsReservedName(name)) return false;
  SqliteStatement stmt =
      m_db.PrepareKept("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
  stmt.Bind(1, name);
  return stmt.Step();
}

std::vector<ColumnInfo> CatalogStore::Columns(std::string_view tableName) {
  SqliteStatement stmt = m_db.PrepareKept(
      "SELECT p.name, p.type, p.\"notnull\", p.pk, f.alias, f.type, f.width, f.decimals "
      "FROM pragma_table_info(?1) AS p "
      "LEFT JOIN srv_fields AS f ON f.table_name = ?1 AND f.name = p.name ORDER BY p.cid");
  stmt.Bind(1, tableName);
  std::vector<ColumnInfo> out;
  while (stmt.Step()) {
    ColumnInfo c;
    c.name = stmt.Text(0);
    // A stored type takes precedence; without a srv_fields row the declared type is mapped.
    c.type = stmt.IsNull(5) ? FieldTypeOf(stmt.Text(1)) : static_cast<int32_t>(stmt.Int(5));
    // The flags combine, so a NOT NULL primary key column carries both.
    c.flags = (stmt.Int(2) ? kFieldNotNull : 0) | (stmt.Int(3) ? kFieldPrimaryKey : 0);
    c.alias = stmt.Text(4);
    c.width = static_cast<int32_t>(stmt.Int(6));
    c.decimals = static_cast<int32_t>(stmt.Int(7));
    out.push_back(std::move(c));
  }
  return out;
}

int64_t CatalogStore::RecordCount(std::string_view tableName) {
  // Prepare rather than PrepareKept, since the text changes per table. The name is quoted into the
  // SQL because identifiers cannot be bound.
  SqliteStatement stmt = m_db.Prepare("SELECT count(*) FROM " + QuoteIdentifier(tableName));
  stmt.Step();
  return stmt.Int(0);
}

int64_t CatalogStore::DataSize(std::string_view tableName) {
  std::string sum;
  for (const ColumnInfo& column : Columns(tableName)) {
    if (!sum.empty()) sum += " + ";
    // Each value is measured as a blob, so text counts bytes, not characters, and NULL counts 0.
    sum += "ifnull(length(CAST(" + QuoteIdentifier(column.name) + " AS BLOB)), 0)";
  }
  // No columns (as for a missing table) returns 0 without a query.
  if (sum.empty()) return 0;
  SqliteStatement stmt =
      m_db.Prepare("SELECT CAST(total(" + sum + ") AS INTEGER) FROM " + QuoteIdentifier(tableName));
  stmt.Step();
  return stmt.Int(0);
}

int32_t CatalogStore::HandleOf(std::string_view tableName) {
  // INSERT OR IGNORE registers the name on the first call, and later calls keep the same handle.
  m_db.PrepareKept("INSERT OR IGNORE INTO srv_tables(name) VALUES(?1)").Bind(1, tableName).Run();
  SqliteStatement stmt = m_db.PrepareKept("SELECT handle FROM srv_tables WHERE name = ?1");
  stmt.Bind(1, tableName);
  stmt.Step();
  return static_cast<int32_t>(stmt.Int(0));
}

std::optional<std::string> CatalogStore::TableOfHandle(int32_t handle) {
  SqliteStatement stmt = m_db.PrepareKept("SELECT name FROM srv_tables WHERE handle = ?1");
  stmt.Bind(1, int64_t{handle});
  if (!stmt.Step()) return std::nullopt;
  std::string name = stmt.Text(0);
  // A handle whose name is no longer a client table gives nullopt.
  if (!IsUserTable(name)) return std::nullopt;
  return name;
}

bool CatalogStore::IsActive(std::string_view tableName) {
  SqliteStatement stmt = m_db.PrepareKept("SELECT active FROM srv_tables WHERE name = ?1");
  stmt.Bind(1, tableName);
  // A table with no srv_tables row counts as active; only a stored 0 makes it inactive.
  return !stmt.Step() || stmt.Int(0) != 0;
}

void CatalogStore::SetActive(std::string_view tableName, bool active) {
  // HandleOf makes sure the row exists, so the UPDATE has something to change.
  HandleOf(tableName);
  m_db.PrepareKept("UPDATE srv_tables SET active = ?2 WHERE name = ?1")
      .Bind(1, tableName)
      .Bind(2, int64_t{active ? 1 : 0})
      .Run();
}

void CatalogStore::SetFieldDetails(std::string_view tableName,
                                   const std::vector<ColumnInfo>& columns) {
  for (const ColumnInfo& c : columns) {
    // OR REPLACE overwrites an existing row that conflicts on a unique key instead of failing.
    m_db.PrepareKept(
            "INSERT OR REPLACE INTO srv_fields(table_name, name, alias, type, width, decimals) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, tableName)
        .Bind(2, c.name)
        .Bind(3, c.alias)
        .Bind(4, int64_t{c.type})
        .Bind(5, int64_t{c.width})
        .Bind(6, int64_t{c.decimals})
        .Run();
  }
}

void CatalogStore::ForgetTable(std::string_view tableName) {
  // Removes the server's records of the table: handle, field details, suspended indexes and
  // library entry. The SQLite table itself is not touched.
  m_db.PrepareKept("DELETE FROM srv_tables WHERE name = ?1").Bind(1, tableName).Run();
  m_db.PrepareKept("DELETE FROM srv_fields WHERE table_name = ?1").Bind(1, tableName).Run();
  m_db.PrepareKept("DELETE FROM srv_suspended_indexes WHERE table_name = ?1")
      .Bind(1, tableName)
      .Run();
  RemoveLibraryOfTable(tableName);
}

// Views are SQLite's own (made by CreateView or by a client's CREATE VIEW); srv_views keeps the
// text CreateView was given, else the CREATE statement is shown.
constexpr const char* kClientViews =
    "FROM sqlite_schema AS s WHERE s.type = 'view' AND substr(lower(s.name), 1, 4) <> 'srv_'";

int32_t CatalogStore::ViewCount() {
  // Names starting with srv_ in any case are left out of the count.
  SqliteStatement stmt = m_db.PrepareKept(std::string("SELECT count(*) ") + kClientViews);
  stmt.Step();
  return static_cast<int32_t>(stmt.Int(0));
}

std::optional<StoredView> CatalogStore::ViewAt(int32_t viewNo) {
  if (viewNo < 0) return std::nullopt;
  // coalesce prefers the text stored by AddView over the CREATE statement SQLite keeps. Positions
  // follow sqlite_schema rowid order.
  SqliteStatement stmt = m_db.PrepareKept(
      std::string("SELECT s.name, coalesce((SELECT v.sql FROM srv_views AS v WHERE "
                  "v.name = s.name), s.sql) ") +
      kClientViews + " ORDER BY s.rowid LIMIT 1 OFFSET ?1");
  stmt.Bind(1, int64_t{viewNo});
  if (!stmt.Step()) return std::nullopt;
  return StoredView{stmt.Text(0), stmt.Text(1)};
}

bool CatalogStore::ViewExists(std::string_view name) {
  SqliteStatement stmt =
      m_db.PrepareKept(std::string("SELECT 1 ") + kClientViews + " AND s.name = ?1");
  stmt.Bind(1, name);
  return stmt.Step();
}

void CatalogStore::AddView(std::string_view name, std::string_view sql) {
  // Only the text is recorded here; a second call for the same name replaces it.
  m_db.PrepareKept("INSERT OR REPLACE INTO srv_views(name, sql) VALUES(?1, ?2)")
      .Bind(1, name)
      .Bind(2, sql)
      .Run();
}

void CatalogStore::RemoveView(std::string_view name) {
  m_db.PrepareKept("DELETE FROM srv_views WHERE name = ?1").Bind(1, name).Run();
}

bool CatalogStore::IsNameTaken(std::string_view name) {
  // Both sides are lowered, so "Books" and "books" collide. Any sqlite_schema entry counts,
  // including indexes and triggers.
  SqliteStatement taken = m_db.Prepare("SELECT 1 FROM sqlite_schema WHERE lower(name) = lower(?1)");
  taken.Bind(1, name);
  return taken.Step();
}

std::optional<Library> CatalogStore::FindLibrary(std::string_view name) {
  std::optional<Library> library = FindLibraryByName(name);
  // The library name is tried first, and the table name is the fallback.
  return library ? library : FindLibraryByTable(name);
}

}  // namespace dbserver
