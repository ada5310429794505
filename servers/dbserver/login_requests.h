// Logins, who is logged in, and the server's administration requests: its limits, time-outs,
// pause, log and own account.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "servers/dbserver/account_store.h"
#include "servers/dbserver/login_table.h"
#include "servers/dbserver/open_queries.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/server_log.h"
#include "servers/dbserver/settings_store.h"
#include "servers/dbserver/support_names.h"

namespace dbserver {

struct LoginSettings {
  std::filesystem::path logFolder;
  ThrottleLimits throttle;
  int kdfIterations = 0;
  std::function<bool(std::string_view password, std::string_view stored)> checkPassword;
};

class LoginRequests {
 public:
  // Reads the limits and the log switch from the database. Throws on a log folder that cannot be
  // used.
  LoginRequests(SqliteDb& db, Clock& clock, RandomSource& random, AccountStore& accounts,
                OpenQueries& queries, LoginSettings settings);

  LoginTable& Logins() { return m_logins; }
  ServerLog& Log() { return m_log; }
  int32_t MaxConcurrentNum() const { return m_maxConcurrentNum; }
  std::string ServerUsername() { return m_store.Text(setting::kServerUsername); }
  // Ends logins idle longer than the time-out and queries unused longer than theirs.
  void ExpireIdle();
  // Ends every login of the user, with its queries.
  void EndLoginsOf(int32_t userId);

  void LogIn(Call& call);
  void Logout(Call& call);
  void IsLinkIdValid(Call& call);
  void KickOutUser(Call& call);
  void GetUserInfo(Call& call);
  void IsUserOnLine(Call& call);
  void GetUserCurLoginNum(Call& call);
  void GetUserCurConcurrentNum(Call& call);
  void BulkGetUserInfo(Call& call);
  void GetUserRightType(Call& call);
  void SetTimeOut(Call& call);
  void GetTimeOut(Call& call);
  void SetMaxLinkNum(Call& call);
  void GetMaxLinkNum(Call& call);
  void GetCurLinkNum(Call& call);
  void SetMaxConcurrentNum(Call& call);
  void GetMaxConcurrentNum(Call& call);
  void SetServerPause(Call& call);
  void SetServerResume(Call& call);
  void SetServerLogOn(Call& call);
  void SetServerLogOff(Call& call);
  void GetServerLogStatus(Call& call);
  void GetServerLogFileLineCount(Call& call);
  void GetServerLogFileLine(Call& call);
  void SetServerUsername(Call& call);
  void GetServerUsername(Call& call);
  void SetServerPassword(Call& call);
  void GetServerPassword(Call& call);

 private:
  void EndLogin(int32_t linkId);
  void SaveLimits();

  Clock& m_clock;
  RandomSource& m_random;
  AccountStore& m_accounts;
  OpenQueries& m_queries;
  const int m_kdfIterations;
  const std::function<bool(std::string_view, std::string_view)> m_checkPassword;
  LoginThrottle m_throttle;  // has its own lock: it is asked while the server's lock is dropped
  const std::string m_unknownUserForm;
  LoginTable m_logins;
  SettingsStore m_store;
  int32_t m_maxLinkNum;
  int32_t m_maxConcurrentNum;
  int32_t m_linkTimeout;
  int32_t m_queryTimeout;
  ServerLog m_log;
  // The last expiry sweep: its time and time-outs. Within the same second and time-outs a new
  // sweep finds nothing (activity only moves forward), so it is skipped.
  struct Sweep {
    int64_t now;
    int32_t linkTimeout;
    int32_t queryTimeout;
    bool operator==(const Sweep&) const = default;
  };
  std::optional<Sweep> m_lastSweep;
};

}  // namespace dbserver
