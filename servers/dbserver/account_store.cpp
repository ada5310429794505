// User accounts and rights in SQLite.
#include "servers/dbserver/account_store.h"

#include "servers/dbserver/wire_buffer.h"

namespace dbserver {
namespace {

constexpr const char* kUserColumns =
    "user_id, name, password_hash, super_hash, is_stop, link_num, concurrent_num, start_date, "
    "end_date, rights, user_ip, is_user_ip, right_type, user_type";

// Columns are read by position in kUserColumns order. Integers come back as 64-bit and are
// narrowed to int32_t.
UserAccount ReadAccount(const SqliteStatement& row) {
  UserAccount a;
  a.userId = static_cast<int32_t>(row.Int(0));
  a.name = row.Text(1);
  a.passwordHash = row.Text(2);
  a.superHash = row.Text(3);
  a.isStop = static_cast<int32_t>(row.Int(4));
  a.linkNum = static_cast<int32_t>(row.Int(5));
  a.concurrentNum = static_cast<int32_t>(row.Int(6));
  a.startDate = row.Text(7);
  a.endDate = row.Text(8);
  a.rights = static_cast<int32_t>(row.Int(9));
  a.userIp = row.Text(10);
  a.isUserIp = static_cast<int32_t>(row.Int(11));
  a.rightType = static_cast<int32_t>(row.Int(12));
  a.userType = static_cast<int32_t>(row.Int(13));
  return a;
}

// Binds the fields after user_id, from parameter `first` on, in kUserColumns order.
void BindAccount(SqliteStatement& stmt, int first, const UserAccount& a) {
  // Parameters first to first+12 cover the 13 columns after user_id. Add and Update both pass 2,
  // which keeps ?1 for user_id.
  stmt.Bind(first, a.name)
      .Bind(first + 1, a.passwordHash)
      .Bind(first + 2, a.superHash)
      .Bind(first + 3, int64_t{a.isStop})
      .Bind(first + 4, int64_t{a.linkNum})
      .Bind(first + 5, int64_t{a.concurrentNum})
      .Bind(first + 6, a.startDate)
      .Bind(first + 7, a.endDate)
      .Bind(first + 8, int64_t{a.rights})
      .Bind(first + 9, a.userIp)
      .Bind(first + 10, int64_t{a.isUserIp})
      .Bind(first + 11, int64_t{a.rightType})
      .Bind(first + 12, int64_t{a.userType});
}

}  // namespace

UserInfoRecord ToUserInfo(const UserAccount& a) {
  // Value-initialising r zeroes the whole record, so every field not set below stays zero.
  UserInfoRecord r{};
  r.UserID = a.userId;
  PutText(r.UserName, a.name);
  r.IsStop = a.isStop;
  r.LinkNum = a.linkNum;
  r.ConCurrentNum = a.concurrentNum;
  PutText(r.StartDate, a.startDate);
  PutText(r.EndDate, a.endDate);
  r.Rights = a.rights;
  PutText(r.UserIp, a.userIp);
  r.IsUserIp = a.isUserIp;
  r.RightType = a.rightType;
  r.UserType = a.userType;
  return r;  // Password and SuperPsw stay zero: no reply carries a password
}

// `where` is appended to the SQL as text; the callers here pass fixed clauses, and each value goes
// in through `bind`. Only the first row is read, and no row gives nullopt.
std::optional<UserAccount> AccountStore::FindOne(
    const char* where, const std::function<void(SqliteStatement&)>& bind) {
  SqliteStatement stmt =
      m_db.PrepareKept(std::string("SELECT ") + kUserColumns + " FROM srv_users " + where);
  bind(stmt);
  if (!stmt.Step()) return std::nullopt;
  return ReadAccount(stmt);
}

std::optional<UserAccount> AccountStore::FindByName(std::string_view name) {
  return FindOne("WHERE name = ?1", [&](SqliteStatement& s) { s.Bind(1, name); });
}

std::optional<UserAccount> AccountStore::FindById(int32_t userId) {
  return FindOne("WHERE user_id = ?1", [&](SqliteStatement& s) { s.Bind(1, int64_t{userId}); });
}

std::optional<UserAccount> AccountStore::FindBySerial(int32_t serialNo) {
  // Negative serials return nullopt without a query. Otherwise OFFSET skips serialNo rows, so
  // serial 0 is the lowest user_id and serial Count() finds nothing.
  if (serialNo < 0) return std::nullopt;
  return FindOne("ORDER BY user_id LIMIT 1 OFFSET ?1",
                 [&](SqliteStatement& s) { s.Bind(1, int64_t{serialNo}); });
}

int32_t AccountStore::Count() {
  SqliteStatement stmt = m_db.PrepareKept("SELECT count(*) FROM srv_users");
  // count(*) always yields one row, so Step's result needs no check.
  stmt.Step();
  return static_cast<int32_t>(stmt.Int(0));
}

int32_t AccountStore::Add(const UserAccount& account) {
  SqliteStatement stmt =
      m_db.PrepareKept(std::string("INSERT INTO srv_users(") + kUserColumns +
                       ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  if (account.userId > 0) {
    stmt.Bind(1, int64_t{account.userId});
  } else {
    stmt.BindNull(1);  // INTEGER PRIMARY KEY: the next number
  }
  BindAccount(stmt, 2, account);
  stmt.Run();
  // When a userId was bound, this is that same id; otherwise it is the number SQLite assigned.
  return static_cast<int32_t>(m_db.LastInsertRowId());
}

// Matches by user_id only, so an id with no row changes nothing.
void AccountStore::Update(const UserAccount& account) {
  SqliteStatement stmt = m_db.PrepareKept(
      "UPDATE srv_users SET name = ?2, password_hash = ?3, super_hash = ?4, is_stop = ?5, "
      "link_num = ?6, concurrent_num = ?7, start_date = ?8, end_date = ?9, rights = ?10, "
      "user_ip = ?11, is_user_ip = ?12, right_type = ?13, user_type = ?14 WHERE user_id = ?1");
  stmt.Bind(1, int64_t{account.userId});
  BindAccount(stmt, 2, account);
  stmt.Run();
}

void AccountStore::Delete(int32_t userId) {
  // Rights go first and then the account, in one transaction that is committed only after both
  // deletes have run.
  SqliteTransaction transaction(m_db);
  m_db.PrepareKept("DELETE FROM srv_rights WHERE user_id = ?1").Bind(1, int64_t{userId}).Run();
  m_db.PrepareKept("DELETE FROM srv_users WHERE user_id = ?1").Bind(1, int64_t{userId}).Run();
  transaction.Commit();
}

void AccountStore::SetRight(int32_t userId, std::string_view name, int32_t rights) {
  // A zero mask deletes the row instead of storing 0.
  if (rights == 0) {
    m_db.PrepareKept("DELETE FROM srv_rights WHERE user_id = ?1 AND name = ?2")
        .Bind(1, int64_t{userId})
        .Bind(2, name)
        .Run();
    return;
  }
  // Upsert on (user_id, name): a second call for the same name replaces the mask rather than
  // adding a row.
  m_db.PrepareKept(
          "INSERT INTO srv_rights(user_id, name, rights) VALUES(?1, ?2, ?3) "
          "ON CONFLICT(user_id, name) DO UPDATE SET rights = excluded.rights")
      .Bind(1, int64_t{userId})
      .Bind(2, name)
      .Bind(3, int64_t{rights})
      .Run();
}

std::vector<UserRight> AccountStore::Rights(int32_t userId) {
  SqliteStatement stmt =
      m_db.PrepareKept("SELECT rights, name FROM srv_rights WHERE user_id = ?1 ORDER BY rowid");
  stmt.Bind(1, int64_t{userId});
  std::vector<UserRight> out;
  while (stmt.Step()) out.push_back({static_cast<int32_t>(stmt.Int(0)), stmt.Text(1)});
  return out;
}

int32_t AccountStore::DeleteAllRights(int32_t userId) {
  m_db.PrepareKept("DELETE FROM srv_rights WHERE user_id = ?1").Bind(1, int64_t{userId}).Run();
  // Changes counts the rows removed by this DELETE, which is how many rights the user had.
  return m_db.Changes();
}

std::vector<std::pair<UserAccount, int32_t>> AccountStore::UsersWithRight(std::string_view name) {
  // The scalar subquery adds the user's mask for `name` after the 14 account columns, hence column
  // 14 in the read below. ?1 appears twice but is bound once.
  SqliteStatement stmt = m_db.PrepareKept(
      std::string("SELECT ") + kUserColumns +
      ", (SELECT r.rights FROM srv_rights AS r WHERE r.user_id = srv_users.user_id AND r.name = "
      "?1) "
      "FROM srv_users WHERE user_id IN (SELECT user_id FROM srv_rights WHERE name = ?1) "
      "ORDER BY user_id");
  stmt.Bind(1, name);
  std::vector<std::pair<UserAccount, int32_t>> out;
  while (stmt.Step()) out.emplace_back(ReadAccount(stmt), static_cast<int32_t>(stmt.Int(14)));
  return out;
}

}  // namespace dbserver
