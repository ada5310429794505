// Libraries, tables, records and fields.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/support_names.h"

namespace dbserver {

class TableRequests {
 public:
  // `serverUsername` names the owner of a table imported without one.
  TableRequests(SqliteDb& db, Clock& clock, std::function<std::string()> serverUsername);

  // The libraries, tables and views, for the checks and the other families.
  CatalogStore& Catalog() { return m_catalog; }

  void GetLibCount(Call& call);
  void GetLibInfo(Call& call);
  void GetLibFields(Call& call);
  void AppendDatabase(Call& call);
  void PackDatabase(Call& call);
  void CreateDatabase(Call& call);
  void ReIndexDatabase(Call& call);
  void ReIndexDatabaseAtRecId(Call& call);
  void AddNewRecord(Call& call);
  void DeleteRecord(Call& call);
  void SetFieldData(Call& call);
  void OpenTable(Call& call);
  void CloseTable(Call& call);
  void DropTable(Call& call);
  void ImportTable(Call& call);
  void AppendStart(Call& call);
  void AppendEnd(Call& call);
  void IndexOnCol(Call& call);
  void OpimizeIndex(Call& call);
  void EnableTableActive(Call& call);
  void EnableTableDeActive(Call& call);
  void GetTableHandle(Call& call);
  void GetTableFieldCount(Call& call);
  void GetTableFieldInfo(Call& call);
  void GetTableFieldColHandle(Call& call);
  void GetTableSize(Call& call);
  void GetTablePath(Call& call);

 private:
  SqliteDb& m_db;
  Clock& m_clock;
  const std::function<std::string()> m_serverUsername;
  CatalogStore m_catalog;
  std::map<int32_t, int32_t> m_openTables;  // handle -> times opened
  std::set<std::string> m_appending;        // tables between AppendStart and AppendEnd
};

}  // namespace dbserver
