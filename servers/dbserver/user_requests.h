// User accounts and their rights. These requests carry no login, so their routes serve them only
// to the trusted administration peers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "servers/dbserver/account_store.h"
#include "servers/dbserver/address_list.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/support_names.h"
#include "servers/dbserver/wire_records.h"

namespace dbserver {

class UserRequests {
 public:
  // `endLoginsOf` ends every login of an account that is stopped or deleted.
  UserRequests(SqliteDb& db, CatalogStore& catalog, RandomSource& random, int kdfIterations,
               std::function<void(int32_t userId)> endLoginsOf);

  // The accounts, for the checks and the families that look a login's account up.
  AccountStore& Accounts() { return m_accounts; }

  void UserAdd(Call& call);
  void UserEdit(Call& call);
  void UserDelete(Call& call);
  void GetUserInfoFromUserName(Call& call);
  void GetUserInfoFromUserId(Call& call);
  void SetUserStop(Call& call);
  void SetUserResume(Call& call);
  void GetUserCount(Call& call);
  void UserInfoFromSn(Call& call);
  void IsUserIdUnique(Call& call);
  void IsUserNameUnique(Call& call);
  void SetUserRight(Call& call);
  void GetUserRightCount(Call& call);
  void GetUserRightInfoFromSn(Call& call);
  void GetUserCountFromDbs(Call& call);
  void GetUserInfoFromDbs(Call& call);
  void DeleteAllUserRights(Call& call);
  void GetRecCountFromDbs(Call& call);

 private:
  // Checks and stores an account from a UserInfo record; returns a ResultCode or the UserID.
  int32_t StoreAccount(const UserInfoRecord& info, std::optional<UserAccount> existing,
                       int32_t editFlags);

  AccountStore m_accounts;
  CatalogStore& m_catalog;
  RandomSource& m_random;
  const int m_kdfIterations;
  const std::function<void(int32_t userId)> m_endLoginsOf;
};

}  // namespace dbserver
