/*
 * Decides whether a call may proceed. Admit runs the route's checks in a fixed order (complete
 * body, trusted peer, running server, live login) and stops at the first that fails, which has
 * written its refusal into the call. RequireTable and RequireRight are separate checks on a
 * table's or the server's rights, using the login that Admit set. The trusted list is parsed once,
 * at construction, and throws if malformed. m_paused is the only state that SetPaused changes.
 */
#include "servers/dbserver/call_gate.h"

#include <optional>
#include <stdexcept>

#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

AddressList ParseTrusted(const std::string& text) {
  std::optional<AddressList> list = AddressList::Parse(text);
  if (!list) throw std::invalid_argument("malformed trusted peer list: " + text);
  return *list;
}

}  // namespace

CallGate::CallGate(const std::string& trustedPeers, Clock& clock, LoginTable& logins,
                   CatalogStore& catalog, AccountAccess& access)
    : m_trusted(ParseTrusted(trustedPeers)),
      m_clock(clock),
      m_logins(logins),
      m_catalog(catalog),
      m_access(access) {}

bool CallGate::Admit(Call& call) {
  if (!call.Complete()) return false;
  const Preconditions& rules = call.rules;
  if (rules.sender == Sender::kTrustedPeer && !RequireTrusted(call, rules.refusal)) return false;
  if (rules.needsRunning && !RequireRunning(call)) return false;
  if (rules.sender == Sender::kLogin) {
    call.login = RequireLogin(call, call.link);
    if (call.login == nullptr) return false;
  }
  return true;
}

bool CallGate::RequireTrusted(Call& call, int32_t refusal) {
  if (m_trusted.Contains(call.peer)) return true;
  call.Refuse(refusal);
  call.note = "untrusted peer";
  return false;
}

bool CallGate::RequireRunning(Call& call) {
  if (!m_paused) return true;
  call.Refuse(kServerPaused);
  return false;
}

Login* CallGate::RequireLogin(Call& call, int32_t linkId) {
  Login* login = m_logins.Find(linkId);
  if (login == nullptr) {
    // An expired link is refused with kLinkExpired and any other unknown link with kBadLinkId.
    call.Refuse(m_logins.HasExpired(linkId) ? kLinkExpired : kBadLinkId);
    return nullptr;
  }
  // Each admitted login call refreshes the login: lastActive moves to now and its request count
  // rises by one.
  login->lastActive = m_clock.Now();
  ++login->requestCount;
  return login;
}

bool CallGate::RequireTable(Call& call, const std::string& table) {
  return RequireTable(call, table, call.rules.right, call.rules.refusal);
}

bool CallGate::RequireTable(Call& call, const std::string& table, int32_t right, int32_t refusal) {
  if (!m_catalog.IsUserTable(table)) {
    call.Refuse(kNotFound);
    return false;
  }
  // A call with no login only needs the table to be a client table. Otherwise every bit of `right`
  // must be held: needing 3 while holding 1 is refused.
  if (call.login != nullptr && (m_access.RightsOn(call.login->userId, table) & right) != right) {
    call.Refuse(refusal);
    return false;
  }
  return true;
}

bool CallGate::RequireRight(Call& call) {
  const int32_t right = call.rules.right;
  // An empty table name gives the overall rights. A call without a login is always refused here.
  if (call.login != nullptr && (m_access.RightsOn(call.login->userId, {}) & right) == right)
    return true;
  call.Refuse(call.rules.refusal);
  return false;
}

}  // namespace dbserver
