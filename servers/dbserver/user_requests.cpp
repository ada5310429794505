/*
 * Serves the account and right requests: each handler first reads any arguments from call.in, then
 * asks call.Admit() whether this sender may make the request and returns at once if not, so a
 * refused request changes nothing. Admitted handlers look accounts up in m_accounts, then either
 * answer through call.out, normally kOk followed by a record, or hand a code to call.Refuse.
 * UserAdd and UserEdit share StoreAccount, which checks every field and hashes passwords.
 * Stopping, deleting, or editing an account into the stopped state calls m_endLoginsOf so its open
 * logins end at once. Only GetRecCountFromDbs reads m_catalog.
 */
#include "servers/dbserver/user_requests.h"

#include <algorithm>

#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

// Accepts an empty text, meaning no date limit, or YYYY-MM-DD with digits and dashes in place; the
// day is checked only against 1..31, so "2024-02-31" passes while "2024-13-01" fails on its month.
bool IsDate(std::string_view text) {
  if (text.empty()) return true;  // no limit
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A name must be non-empty and hold no control byte below 0x20 and no DEL; bytes from 0x80 up
// pass, so multi-byte encoded names are allowed, while "a\tb" fails on its tab.
bool IsUserName(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

}  // namespace

// endLoginsOf is called with a user id whenever that account must lose its open logins;
// kdfIterations sets the cost of every password hash made here.
UserRequests::UserRequests(SqliteDb& db, CatalogStore& catalog, RandomSource& random,
                           int kdfIterations, std::function<void(int32_t userId)> endLoginsOf)
    : m_accounts(db),
      m_catalog(catalog),
      m_random(random),
      m_kdfIterations(kdfIterations),
      m_endLoginsOf(std::move(endLoginsOf)) {}

// Returns the user id on success or a negative code, which both callers pass to Refuse. Starting
// from the existing account keeps every field the record does not carry, including the stored
// hashes and the id.
int32_t UserRequests::StoreAccount(const UserInfoRecord& info, std::optional<UserAccount> existing,
                                   int32_t editFlags) {
  UserAccount account = existing.value_or(UserAccount{});
  account.name = FieldText(info.UserName);
  account.isStop = info.IsStop != 0 ? 1 : 0;
  account.linkNum = info.LinkNum;
  account.concurrentNum = info.ConCurrentNum;
  account.startDate = FieldText(info.StartDate);
  account.endDate = FieldText(info.EndDate);
  account.rights = info.Rights;
  account.userIp = FieldText(info.UserIp);
  account.isUserIp = info.IsUserIp != 0 ? 1 : 0;
  account.rightType = info.RightType;
  account.userType = info.UserType;
  // All field checks run before the name lookup, so a malformed record is refused without touching
  // the store; rights and rightType must use only known values.
  const bool valid =
      IsUserName(account.name) && account.linkNum >= 0 && account.concurrentNum >= 0 &&
      IsDate(account.startDate) && IsDate(account.endDate) && (account.rights & ~kAllRights) == 0 &&
      AddressList::Parse(account.userIp) &&
      (account.rightType == kRightTypeGranted || account.rightType == kRightTypeAll) &&
      account.userType >= kUserStudent && account.userType <= kUserAdministrator;
  if (!valid) return kBadArgument;
  const std::optional<UserAccount> sameName = m_accounts.FindByName(account.name);
  // A name held by another account is refused, but an edit may keep its own name.
  if (sameName && (!existing || sameName->userId != existing->userId)) return kBadArgument;

  const std::string password = FieldText(info.Password);
  const std::string superPassword = FieldText(info.SuperPsw);
  const int iterations = m_kdfIterations;
  // A new account must have a password; an edit rehashes only when kEditPassword is set, so a
  // record fetched by a lookup, whose password fields come back blank, can be sent back without
  // wiping the hash.
  if (!existing || (editFlags & kEditPassword) != 0) {
    if (password.empty()) return kBadArgument;
    account.passwordHash = HashPassword(password, iterations, m_random);
  }
  // The super password is optional: an empty one stores an empty hash, on add or when
  // kEditSuperPsw is set.
  if (!existing || (editFlags & kEditSuperPsw) != 0) {
    account.superHash =
        superPassword.empty() ? std::string() : HashPassword(superPassword, iterations, m_random);
  }
  if (existing) {
    m_accounts.Update(account);
    // Ending logins after the update makes an edit that sets IsStop cut open links the way
    // SetUserStop does.
    if (account.isStop != 0) m_endLoginsOf(account.userId);
    return account.userId;
  }
  // A positive id must be free; 0 or below goes to Add, which picks the id it returns, as the
  // tests see with 41 after 40.
  account.userId = info.UserID;
  if (account.userId > 0 && m_accounts.FindById(account.userId)) return kBadArgument;
  return m_accounts.Add(account);
}

void UserRequests::UserAdd(Call& call) {
  const auto info = call.in.Record<UserInfoRecord>();
  // Arguments are read before Admit decides; a refusal returns before anything is stored.
  if (!call.Admit()) return;
  // The note carries the requested name and is set only once the sender is admitted.
  call.note = "user=" + FieldText(info.UserName);
  const int32_t result = StoreAccount(info, std::nullopt, 0);
  if (result < 0) return call.Refuse(result);
  call.out.I32(result);
}

void UserRequests::UserEdit(Call& call) {
  const auto edit = call.in.Record<UserEditRecord>();
  if (!call.Admit()) return;
  std::optional<UserAccount> existing = m_accounts.FindById(edit.info.UserID);
  // The target is found by the id inside the record, so an unknown id gives kNoSuchUser before any
  // field is checked.
  if (!existing) return call.Refuse(kNoSuchUser);
  const int32_t result = StoreAccount(edit.info, std::move(existing), edit.editFlags);
  if (result < 0) return call.Refuse(result);
  // The id StoreAccount returns is dropped; an edit replies only kOk.
  call.out.I32(kOk);
}

void UserRequests::UserDelete(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<UserAccount> account = m_accounts.FindByName(name);
  if (!account) return call.Refuse(kNoSuchUser);
  // Logins end before the account row goes; the tests expect its rights to go with it.
  m_endLoginsOf(account->userId);
  m_accounts.Delete(account->userId);
  call.out.I32(kOk);
}

void UserRequests::GetUserInfoFromUserName(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<UserAccount> account = m_accounts.FindByName(name);
  if (!account) return call.Refuse(kNoSuchUser);
  // ToUserInfo builds the reply record; the tests expect its password fields to be zeroed.
  call.out.I32(kOk).Record(ToUserInfo(*account));
}

void UserRequests::GetUserInfoFromUserId(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  const std::optional<UserAccount> account = m_accounts.FindById(userId);
  if (!account) return call.Refuse(kNoSuchUser);
  call.out.I32(kOk).Record(ToUserInfo(*account));
}

void UserRequests::UserInfoFromSn(Call& call) {
  const int32_t serialNo = call.in.I32();
  if (!call.Admit()) return;
  // The serial is a position among accounts, counted from 0 in the tests.
  const std::optional<UserAccount> account = m_accounts.FindBySerial(serialNo);
  if (!account) return call.Refuse(kNoSuchUser);
  call.out.I32(kOk).Record(ToUserInfo(*account));
}

void UserRequests::SetUserStop(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  std::optional<UserAccount> account = m_accounts.FindByName(name);
  if (!account) return call.Refuse(kNoSuchUser);
  account->isStop = 1;
  m_accounts.Update(*account);
  // Stopping both marks the account and ends its open logins; SetUserResume clears only the mark,
  // so links cut here stay ended.
  m_endLoginsOf(account->userId);
  call.out.I32(kOk);
}

void UserRequests::SetUserResume(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  std::optional<UserAccount> account = m_accounts.FindByName(name);
  if (!account) return call.Refuse(kNoSuchUser);
  account->isStop = 0;
  m_accounts.Update(*account);
  call.out.I32(kOk);
}

void UserRequests::GetUserCount(Call& call) {
  if (!call.Admit()) return;
  call.out.I32(m_accounts.Count());
}

void UserRequests::IsUserIdUnique(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  // Answers 1 when the id is free and 0 when an account holds it.
  call.out.I32(m_accounts.FindById(userId) ? 0 : 1);
}

void UserRequests::IsUserNameUnique(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  call.out.I32(m_accounts.FindByName(name) ? 0 : 1);
}

void UserRequests::SetUserRight(Call& call) {
  const auto right = call.in.Record<UserRightRecord>();
  if (!call.Admit()) return;
  if (!m_accounts.FindById(right.userId)) return call.Refuse(kNoSuchUser);
  const std::string name = FieldText(right.name);
  // A mask of 0 passes and, per the tests, removes the right; any bit outside kAllRights or an
  // empty name is refused.
  if (name.empty() || (right.rights & ~kAllRights) != 0) return call.Refuse(kBadArgument);
  m_accounts.SetRight(right.userId, name, right.rights);
  call.out.I32(kOk);
}

void UserRequests::GetUserRightCount(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  if (!m_accounts.FindById(userId)) return call.Refuse(kNoSuchUser);
  call.out.I32(static_cast<int32_t>(m_accounts.Rights(userId).size()));
}

void UserRequests::GetUserRightInfoFromSn(Call& call) {
  const int32_t userId = call.in.I32();
  const int32_t serialNo = call.in.I32();
  if (!call.Admit()) return;
  if (!m_accounts.FindById(userId)) return call.Refuse(kNoSuchUser);
  const std::vector<UserRight> rights = m_accounts.Rights(userId);
  // The negative check comes first, so the cast to size_t cannot turn -1 into a huge index; with
  // two rights, serials 0 and 1 are valid and 2 gives kNotFound.
  if (serialNo < 0 || static_cast<size_t>(serialNo) >= rights.size()) return call.Refuse(kNotFound);
  UserRightInfoRecord record{};
  record.rights = rights[static_cast<size_t>(serialNo)].rights;
  PutText(record.name, rights[static_cast<size_t>(serialNo)].name);
  call.out.I32(kOk).Record(record);
}

void UserRequests::GetUserCountFromDbs(Call& call) {
  const std::string dbName = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  // Counts the accounts UsersWithRight returns for this name, which the tests use with a library
  // name.
  call.out.I32(static_cast<int32_t>(m_accounts.UsersWithRight(dbName).size()));
}

void UserRequests::GetUserInfoFromDbs(Call& call) {
  const int32_t serialNo = call.in.I32();
  const std::string dbName = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const auto users = m_accounts.UsersWithRight(dbName);
  if (serialNo < 0 || static_cast<size_t>(serialNo) >= users.size()) return call.Refuse(kNotFound);
  // Each entry pairs an account with the mask it holds on that name.
  const auto& [account, rights] = users[static_cast<size_t>(serialNo)];
  DbsUserRecord record{};
  record.userId = account.userId;
  record.rights = rights;
  PutText(record.userName, account.name);
  call.out.I32(kOk).Record(record);
}

void UserRequests::DeleteAllUserRights(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  if (!m_accounts.FindById(userId)) return call.Refuse(kNoSuchUser);
  // Replies with the number of rights removed rather than kOk.
  call.out.I32(m_accounts.DeleteAllRights(userId));
}

void UserRequests::GetRecCountFromDbs(Call& call) {
  const std::string dbName = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<Library> library = m_catalog.FindLibrary(dbName);
  // The name must belong to a library whose table is a user table; anything else gives kNotFound.
  if (!library || !m_catalog.IsUserTable(library->tableName)) return call.Refuse(kNotFound);
  // The count is clamped to fit the reply's 32-bit field: 3,000,000,000 records reply 2147483647.
  call.out.I32(static_cast<int32_t>(
      std::min<int64_t>(m_catalog.RecordCount(library->tableName), INT32_MAX)));
}

}  // namespace dbserver
