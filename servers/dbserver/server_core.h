// The server's logic without the network: answers one request at a time from its code, link
// field, body and the sender's address. Tests drive it directly; tcp_server.h puts it on a socket.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "servers/dbserver/account_access.h"
#include "servers/dbserver/account_store.h"
#include "servers/dbserver/call_gate.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/client_sql.h"
#include "servers/dbserver/login_table.h"
#include "servers/dbserver/open_queries.h"
#include "servers/dbserver/query_requests.h"
#include "servers/dbserver/request_handler.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/server_log.h"
#include "servers/dbserver/server_schema.h"
#include "servers/dbserver/settings_store.h"
#include "servers/dbserver/support_names.h"
#include "servers/dbserver/table_requests.h"
#include "servers/dbserver/user_requests.h"
#include "servers/dbserver/wire_buffer.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {

struct CoreSettings {
  std::filesystem::path databasePath;  // ":memory:" for a private in-memory database
  std::filesystem::path logFolder;
  SeedSettings seed;
  // Requests that carry no login and change or reveal accounts or the server are served only to
  // these addresses.
  std::string trustedPeers = "127.0.0.0/8";
  SqlLimits sqlLimits;
  size_t maxHeldResultBytes = 256u << 20;  // all open queries together
  // Failed logins, counted per user and per address (the one the login is made for, as seen from
  // the peer that sent it).
  ThrottleLimits loginThrottle;
  // Checks a password against its stored form (tests count the calls).
  std::function<bool(std::string_view password, std::string_view stored)> checkPassword =
      VerifyPassword;
};

class ServerCore final : public RequestHandler {
 public:
  // Opens (creating and seeding on first start) the database. Throws on a database or log file
  // that cannot be opened, or malformed settings.
  ServerCore(const CoreSettings& settings, Clock& clock, RandomSource& random);
  ~ServerCore() override;

  // Answers one request from `peer` (IPv4, host order). Returns the reply body, or nullopt for a
  // malformed request (its connection is then closed without a reply). Safe from many threads.
  std::optional<std::string> Handle(int32_t code, int32_t link, std::string_view body,
                                    uint32_t peer) override;

  using Handler = void (ServerCore::*)(Call&);

 private:
  // A family's request, as a route calls it.
  template <auto kRequest>
  void Answer(Call& call);
  template <typename Family>
  Family& FamilyOf();

  struct Route {
    RequestCode code;
    const char* name;
    Handler handler;
    Shape shape;
    size_t padding;
    Preconditions rules;
  };
  static const Route* FindRoute(int32_t code);

  void EndLogin(int32_t linkId);
  void EndLoginsOf(int32_t userId);
  void ExpireIdle();
  void SaveLimits();
  void LogCall(const Call& call, std::string_view name);

  // Logins and administration.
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

  CoreSettings m_settings;
  Clock& m_clock;
  RandomSource& m_random;
  LoginThrottle m_throttle;  // has its own lock: it is asked while m_mutex is dropped
  const std::string m_unknownUserForm;

  std::mutex m_mutex;  // one request at a time touches everything below
  SqliteDb m_db;
  TableRequests m_tables;
  CatalogStore& m_catalog;
  UserRequests m_users;
  AccountStore& m_accounts;
  SettingsStore m_store;
  LoginTable m_logins;
  AccountAccess m_access;
  QueryRequests m_queryRequests;
  OpenQueries& m_queries;
  std::unique_ptr<ServerLog> m_log;
  CallGate m_gate;
  int32_t m_maxLinkNum;
  int32_t m_maxConcurrentNum;
  int32_t m_linkTimeout;
  int32_t m_queryTimeout;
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
