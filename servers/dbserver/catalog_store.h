// The server's catalogue: libraries (srv_libraries), table handles and activity (srv_tables), field
// details from CreateDatabase (srv_fields) and stored views (srv_views). Clients' own tables are
// plain SQLite tables; their names are checked against sqlite_schema and quoted before use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "servers/dbserver/support_names.h"
#include "servers/dbserver/wire_records.h"

namespace dbserver {

struct Library {
  std::string libpath;
  std::string libname;
  std::string tableName;
  std::string alias;
  std::string owner;
  std::string created;   // LocalStamp text
  std::string modified;  // LocalStamp text
  int32_t version = 1;
  int32_t subVersion = 0;
  int32_t language = 1;  // 1: GB2312 data
};

struct ColumnInfo {
  std::string name;
  std::string alias;
  int32_t type = kFieldText;  // FieldType
  int32_t width = 0;
  int32_t decimals = 0;
  int32_t flags = 0;  // FieldFlag bits
};

struct StoredView {
  std::string name;
  std::string sql;
};

// True for a name that may become a new library, table, field or view: 1 to 127 bytes, no control
// bytes, and not in the server's ("srv_") or SQLite's ("sqlite_") reserved prefixes.
bool IsAcceptableName(std::string_view name);
// True for names the server keeps for itself.
bool IsReservedName(std::string_view name);

class CatalogStore {
 public:
  explicit CatalogStore(SqliteDb& db) : m_db(db) {}

  int32_t LibraryCount();
  // The library at `libNo` (from 0) in creation order.
  std::optional<Library> LibraryAt(int32_t libNo);
  std::optional<Library> FindLibraryByName(std::string_view libname);
  std::optional<Library> FindLibraryByTable(std::string_view tableName);
  // True when a table, view, index or trigger has `name`, in any case.
  bool IsNameTaken(std::string_view name);
  // The library of `name`: by library name or by its table's name.
  std::optional<Library> FindLibrary(std::string_view name);
  void AddLibrary(const Library& library);
  void RemoveLibraryOfTable(std::string_view tableName);
  void TouchTable(std::string_view tableName, std::string_view stamp);

  // True when `name` is a client table (not the server's own, not SQLite's).
  bool IsUserTable(std::string_view name);
  std::vector<ColumnInfo> Columns(std::string_view tableName);
  int64_t RecordCount(std::string_view tableName);
  // Bytes held by the table's values.
  int64_t DataSize(std::string_view tableName);
  // The table's handle, assigned on first use; stable for the life of the table.
  int32_t HandleOf(std::string_view tableName);
  std::optional<std::string> TableOfHandle(int32_t handle);
  bool IsActive(std::string_view tableName);
  void SetActive(std::string_view tableName, bool active);
  void SetFieldDetails(std::string_view tableName, const std::vector<ColumnInfo>& columns);
  // Forgets handle, activity and field details of a dropped table.
  void ForgetTable(std::string_view tableName);

  // Views, numbered from 0 in creation order.
  int32_t ViewCount();
  std::optional<StoredView> ViewAt(int32_t viewNo);
  bool ViewExists(std::string_view name);
  // Keeps (or forgets) the text a view was created from; the view itself is SQLite's.
  void AddView(std::string_view name, std::string_view sql);
  void RemoveView(std::string_view name);

 private:
  SqliteDb& m_db;
};

}  // namespace dbserver
