// The checks a request passes before its family answers it: a trusted sender, a running server,
// a live login, and the rights its table or the server needs.
#pragma once

#include <cstdint>
#include <string>

#include "servers/dbserver/account_access.h"
#include "servers/dbserver/address_list.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/login_table.h"
#include "servers/dbserver/server_call.h"
#include "servers/dbserver/support_names.h"

namespace dbserver {

class CallGate {
 public:
  // Throws on a malformed trusted peer list.
  CallGate(const std::string& trustedPeers, Clock& clock, LoginTable& logins, CatalogStore& catalog,
           AccountAccess& access);

  // The body was read exactly and the route's preconditions hold; sets call.login for kLogin.
  bool Admit(Call& call);
  // The table named by a client, when it is a client table and the call's login (if any) holds
  // the route's right on it (or `right`, refused with `refusal`).
  bool RequireTable(Call& call, const std::string& table);
  bool RequireTable(Call& call, const std::string& table, int32_t right, int32_t refusal);
  // The call's login holds the route's right overall.
  bool RequireRight(Call& call);

  // A paused server refuses the routes that need it running.
  void SetPaused(bool paused) { m_paused = paused; }

 private:
  bool RequireTrusted(Call& call, int32_t refusal);
  bool RequireRunning(Call& call);
  // The login named by `linkId`, refreshed; nullptr after writing -5006 or -5000.
  Login* RequireLogin(Call& call, int32_t linkId);

  AddressList m_trusted;
  Clock& m_clock;
  LoginTable& m_logins;
  CatalogStore& m_catalog;
  AccountAccess& m_access;
  bool m_paused = false;
};

}  // namespace dbserver
