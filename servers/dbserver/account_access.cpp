/*
 * Builds one account's rights as an Access snapshot from the account store, the catalog and the
 * SQLite schema, and wraps it in the two callbacks the SQL authorizer consults. Of gathers the
 * overall mask, the per-table masks and the sets of inactive tables and views. ForSql captures the
 * Access by reference. RightsOn runs Of and then ForSql for a single lookup by user id.
 */
#include "servers/dbserver/account_access.h"

#include "servers/dbserver/wire_codes.h"

namespace dbserver {

Access AccountAccess::Of(const UserAccount& account) {
  Access access;
  // Administrators and accounts of kRightTypeAll get every right overall and no per-table entries.
  if (account.userType == kUserAdministrator || account.rightType == kRightTypeAll) {
    access.global = kAllRights;
  } else {
    access.global = account.rights & kAllRights;
    for (const UserRight& right : m_accounts.Rights(account.userId)) {
      // A right names a library (and so its table) or a table.
      const std::optional<Library> library = m_catalog.FindLibraryByName(right.name);
      // Masks for the same table are ORed together, so a library right and a table right on that
      // library's table add up.
      access.byTable[library ? library->tableName : right.name] |= right.rights & kAllRights;
    }
  }
  SqliteStatement inactive = m_db.PrepareKept("SELECT name FROM srv_tables WHERE active = 0");
  while (inactive.Step()) access.inactive.insert(inactive.Text(0));
  SqliteStatement views = m_db.PrepareKept("SELECT name FROM sqlite_schema WHERE type = 'view'");
  while (views.Step()) access.views.insert(views.Text(0));
  return access;
}

SqlAccess AccountAccess::ForSql(const Access& access) {
  SqlAccess out;
  out.rightsOn = [&access](std::string_view table) {
    const std::string name(table);
    const auto it = access.byTable.find(name);
    const int32_t viewRights = access.views.count(name) != 0 ? kRightQuery : 0;
    return access.global | viewRights | (it == access.byTable.end() ? 0 : it->second);
  };
  out.isActive = [&access](std::string_view table) {
    return access.inactive.count(std::string(table)) == 0;
  };
  return out;
}

int32_t AccountAccess::RightsOn(int32_t userId, std::string_view table) {
  const std::optional<UserAccount> account = m_accounts.FindById(userId);
  if (!account) return 0;
  const Access access = Of(*account);
  return ForSql(access).rightsOn(table);
}

}  // namespace dbserver
