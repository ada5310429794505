// Queries, bulk record fetches, table heads and views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "servers/dbserver/account_access.h"
#include "servers/dbserver/account_store.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/client_sql.h"
#include "servers/dbserver/open_queries.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/support_names.h"

namespace dbserver {

// What a statement may spend, and what all open queries together may hold.
struct QueryLimits {
  SqlLimits sql;
  size_t maxHeldResultBytes = 0;
  // The server's limit of open queries, which an administrator may change at any time.
  std::function<int32_t()> maxOpenQueries;
};

class QueryRequests {
 public:
  QueryRequests(SqliteDb& db, Clock& clock, RandomSource& random, AccountStore& accounts,
                CatalogStore& catalog, AccountAccess& access, QueryLimits limits);

  // The queries held between DoSQL and CloseQuery, for the logins that hold them.
  OpenQueries& Queries() { return m_queries; }

  // Statements and the records they hold.
  void DoSql(Call& call);
  void ReadRecordDetail(Call& call);
  void CloseQuery(Call& call);
  void BulkGetRecord(Call& call);
  void BulkGetRecordEx(Call& call);
  void GetTableHead(Call& call);

  // Stored views.
  void CreateView(Call& call);
  void DeleteView(Call& call);
  void GetViewCount(Call& call);
  void GetViewName(Call& call);
  void GetViewSql(Call& call);
  void IsViewNameExist(Call& call);

 private:
  void BulkGet(Call& call, bool withMarks);

  SqliteDb& m_db;
  Clock& m_clock;
  AccountStore& m_accounts;
  CatalogStore& m_catalog;
  AccountAccess& m_access;
  const QueryLimits m_limits;
  OpenQueries m_queries;
};

}  // namespace dbserver
