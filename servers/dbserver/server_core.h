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

#include "servers/dbserver/account_store.h"
#include "servers/dbserver/address_list.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/client_sql.h"
#include "servers/dbserver/login_table.h"
#include "servers/dbserver/open_queries.h"
#include "servers/dbserver/request_handler.h"
#include "servers/dbserver/server_log.h"
#include "servers/dbserver/server_schema.h"
#include "servers/dbserver/settings_store.h"
#include "servers/dbserver/support_names.h"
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

  // Whether any account exists (a server started without the demo has none at first).
  bool HasAccounts();

  // Answers one request from `peer` (IPv4, host order). Returns the reply body, or nullopt for a
  // malformed request (its connection is then closed without a reply). Safe from many threads.
  std::optional<std::string> Handle(int32_t code, int32_t link, std::string_view body,
                                    uint32_t peer) override;

  // How a request's reply looks when it is refused: its result word followed by `padding` zero
  // bytes (so records the client copies stay zeros), a zero flag byte, an empty body, or a
  // 128-byte empty text.
  enum class Shape { kWord, kFlag, kEmpty, kText128 };

  // Who may send a request.
  enum class Sender {
    kAnyone,
    kLogin,        // the link field names a live login (refreshed by the request)
    kTrustedPeer,  // the request carries no login: only --trusted-peers are served
  };
  // What every request of a route is checked for before it runs (Admit), in this order: a
  // trusted sender, a running server, a login. `right` and `refusal` then serve the checks that
  // need the request's own fields (RequireTable, RequireRight).
  struct Preconditions {
    Sender sender = Sender::kAnyone;
    bool needsRunning = false;  // refused with kServerPaused while the server is paused
    int32_t right = 0;          // the right needed on the request's table, or overall
    int32_t refusal = 0;        // the code when the sender or the right is refused
  };

  // One request being answered.
  struct Call {
    int32_t code;
    int32_t link;
    uint32_t peer;
    Shape shape;
    size_t padding;
    WireReader in;
    WireWriter out;
    std::unique_lock<std::mutex>* lock;  // held while handling; slow pure work may drop it
    bool malformed = false;
    std::string note;  // extra words for the log line (never a secret)
    Preconditions rules;
    Login* login = nullptr;  // for kLogin routes, once admitted

    // True when the body was read exactly; else marks the request malformed.
    bool Complete() {
      malformed = malformed || !in.AtEnd();
      return !malformed;
    }
    // Replaces the reply with the refusal `code` in the request's shape.
    void Refuse(int32_t code);
  };
  using Handler = void (ServerCore::*)(Call&);

 private:
  // What one account may do, gathered before its SQL runs (the authorizer may not query).
  struct Access {
    int32_t global = 0;
    std::map<std::string, int32_t> byTable;
    std::set<std::string> inactive;
    std::set<std::string> views;  // read freely: SQLite checks the tables behind them too
  };
  struct Route {
    RequestCode code;
    const char* name;
    Handler handler;
    Shape shape;
    size_t padding;
    Preconditions rules;
  };
  static const Route* FindRoute(int32_t code);

  // The checks; each writes the refusal reply itself and returns false.
  // The body was read exactly and the route's preconditions hold; sets call.login for kLogin.
  bool Admit(Call& call);
  bool RequireTrusted(Call& call, int32_t refusal);
  bool RequireRunning(Call& call);
  // The login named by `linkId`, refreshed; nullptr after writing -5006 or -5000.
  Login* RequireLogin(Call& call, int32_t linkId);
  // The table named by a client, when it is a client table and the call's login (if any) holds
  // the route's right on it (or `right`, refused with `refusal`).
  bool RequireTable(Call& call, const std::string& table);
  bool RequireTable(Call& call, const std::string& table, int32_t right, int32_t refusal);
  // The call's login holds the route's right overall.
  bool RequireRight(Call& call);
  Access AccessOf(const UserAccount& account);
  // The authorizer's view of `access`, which must outlive it.
  static SqlAccess SqlAccessOf(const Access& access);
  int32_t RightsOn(const Login& login, std::string_view table);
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

  // Queries, records and views.
  void DoSql(Call& call);
  void ReadRecordDetail(Call& call);
  void CloseQuery(Call& call);
  void BulkGetRecord(Call& call);
  void BulkGetRecordEx(Call& call);
  void BulkGet(Call& call, bool withMarks);
  void GetTableHead(Call& call);
  void CreateView(Call& call);
  void DeleteView(Call& call);
  void GetViewCount(Call& call);
  void GetViewName(Call& call);
  void GetViewSql(Call& call);
  void IsViewNameExist(Call& call);

  // Libraries, tables and fields.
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
  // True when a table, view, index or trigger has `name`, in any case.
  bool IsSchemaNameTaken(const std::string& name);
  // The library of `name`: by library name or by its table's name.
  std::optional<Library> FindLibrary(std::string_view name);

  // User accounts and rights.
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
  // Checks and stores an account from a UserInfo record; returns a ResultCode or the UserID.
  int32_t StoreAccount(const UserInfoRecord& info, std::optional<UserAccount> existing,
                       int32_t editFlags);

  CoreSettings m_settings;
  Clock& m_clock;
  RandomSource& m_random;
  AddressList m_trusted;
  LoginThrottle m_throttle;  // has its own lock: it is asked while m_mutex is dropped
  const std::string m_unknownUserForm;

  std::mutex m_mutex;  // one request at a time touches everything below
  SqliteDb m_db;
  AccountStore m_accounts;
  CatalogStore m_catalog;
  SettingsStore m_store;
  LoginTable m_logins;
  OpenQueries m_queries;
  std::unique_ptr<ServerLog> m_log;
  bool m_paused = false;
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
  std::map<int32_t, int32_t> m_openTables;  // handle -> times opened
  std::set<std::string> m_appending;        // tables between AppendStart and AppendEnd
};

}  // namespace dbserver
