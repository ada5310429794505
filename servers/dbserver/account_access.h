// What an account may do: its rights overall and per table, gathered from the account store and
// the catalog before its SQL runs (the authorizer may not query).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "servers/dbserver/account_store.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/client_sql.h"

namespace dbserver {

struct Access {
  int32_t global = 0;
  std::map<std::string, int32_t> byTable;
  std::set<std::string> inactive;
  std::set<std::string> views;  // read freely: SQLite checks the tables behind them too
};

class AccountAccess {
 public:
  AccountAccess(SqliteDb& db, AccountStore& accounts, CatalogStore& catalog)
      : m_db(db), m_accounts(accounts), m_catalog(catalog) {}

  Access Of(const UserAccount& account);
  // The authorizer's view of `access`, which must outlive it.
  static SqlAccess ForSql(const Access& access);
  // The rights of the user on `table` (empty: overall); 0 for an account that is gone.
  int32_t RightsOn(int32_t userId, std::string_view table);

 private:
  SqliteDb& m_db;
  AccountStore& m_accounts;
  CatalogStore& m_catalog;
};

}  // namespace dbserver
