// User accounts and their rights in the server's own tables (srv_users, srv_rights). Every value
// from outside is bound, never pasted into SQL. Password fields hold stored forms
// (password_hash.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "servers/dbserver/support_names.h"
#include "servers/dbserver/wire_records.h"

namespace dbserver {

struct UserAccount {
  int32_t userId = 0;
  std::string name;
  std::string passwordHash;
  std::string superHash;  // empty when no second password is set
  int32_t isStop = 0;
  int32_t linkNum = 0;
  int32_t concurrentNum = 0;
  std::string startDate;
  std::string endDate;
  int32_t rights = 0;
  std::string userIp;
  int32_t isUserIp = 0;
  int32_t rightType = kRightTypeGranted;
  int32_t userType = kUserStudent;
};

// The account as a UserInfo record, with both password fields blank.
UserInfoRecord ToUserInfo(const UserAccount& account);

struct UserRight {
  int32_t rights = 0;
  std::string name;
};

class AccountStore {
 public:
  explicit AccountStore(SqliteDb& db) : m_db(db) {}

  std::optional<UserAccount> FindByName(std::string_view name);
  std::optional<UserAccount> FindById(int32_t userId);
  // The account at position `serialNo` (from 0) in UserID order.
  std::optional<UserAccount> FindBySerial(int32_t serialNo);
  int32_t Count();
  // Adds the account; a UserID of 0 or less takes the next free number. Returns the UserID.
  int32_t Add(const UserAccount& account);
  // Replaces every field of the account with the same UserID.
  void Update(const UserAccount& account);
  // Deletes the account and its rights.
  void Delete(int32_t userId);

  // Sets the right `name` of the user; a mask of 0 removes it.
  void SetRight(int32_t userId, std::string_view name, int32_t rights);
  std::vector<UserRight> Rights(int32_t userId);
  int32_t DeleteAllRights(int32_t userId);
  // Users holding a right named `name`, in UserID order: (user, mask).
  std::vector<std::pair<UserAccount, int32_t>> UsersWithRight(std::string_view name);

 private:
  std::optional<UserAccount> FindOne(const char* where,
                                     const std::function<void(SqliteStatement&)>& bind);
  SqliteDb& m_db;
};

}  // namespace dbserver
