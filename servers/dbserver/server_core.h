// The server's logic without the network: answers one request at a time from its code, link
// field, body and the sender's address. Tests drive it directly; tcp_server.h puts it on a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "servers/dbserver/account_access.h"
#include "servers/dbserver/call_gate.h"
#include "servers/dbserver/client_sql.h"
#include "servers/dbserver/login_requests.h"
#include "servers/dbserver/query_requests.h"
#include "servers/dbserver/request_handler.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/server_schema.h"
#include "servers/dbserver/support_names.h"
#include "servers/dbserver/table_requests.h"
#include "servers/dbserver/user_requests.h"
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

  using Handler = void (ServerCore::*)(Call&);

 private:
  // A family's request, as a route calls it.
  template <auto kRequest>
  void Answer(Call& call);

  struct Route {
    RequestCode code;
    const char* name;
    Handler handler;
    Shape shape;
    size_t padding;
    Preconditions rules;
  };
  static const Route* FindRoute(int32_t code);

  void LogCall(const Call& call, std::string_view name);

  Clock& m_clock;
  std::mutex m_mutex;  // one request at a time touches everything below
  ServerDatabase m_database;
  TableRequests m_tables;
  UserRequests m_users;
  AccountAccess m_access;
  QueryRequests m_queries;
  LoginRequests m_logins;
  CallGate m_gate;
};

}  // namespace dbserver
