// Open logins: link ids, idle expiry, and the counts the limits are checked against.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "servers/dbserver/support_names.h"

namespace dbserver {

struct Login {
  int32_t linkId = 0;
  int32_t userId = 0;
  std::string userName;
  std::string userIp;
  int32_t rightType = 0;
  int32_t userType = 0;
  int64_t loginTime = 0;
  int64_t lastActive = 0;
  int32_t requestCount = 0;
};

class LoginTable {
 public:
  explicit LoginTable(RandomSource& random) : m_random(random) {}

  // Opens a login and returns its new, unpredictable link id.
  int32_t Open(Login login);
  // The login for `linkId`; nullptr when there is none. Does not touch it.
  Login* Find(int32_t linkId);
  // True when `linkId` belonged to a login that expired (kept for a while to tell apart
  // "expired" from "never existed").
  bool HasExpired(int32_t linkId) const { return m_expired.count(linkId) != 0; }
  bool Close(int32_t linkId);
  // Ends every login idle for more than `idleSeconds` at `now`; returns their link ids.
  std::vector<int32_t> ExpireIdle(int64_t now, int64_t idleSeconds);
  // Ends every login of the user; returns their link ids.
  std::vector<int32_t> CloseAllOf(int32_t userId);

  int32_t Count() const { return static_cast<int32_t>(m_logins.size()); }
  int32_t CountOf(int32_t userId) const;
  // All logins, oldest first.
  std::vector<Login> All() const;

 private:
  void RememberExpired(int32_t linkId);
  RandomSource& m_random;
  std::unordered_map<int32_t, Login> m_logins;
  std::unordered_set<int32_t> m_expired;
  std::deque<int32_t> m_expiredOrder;  // bounds m_expired
};

}  // namespace dbserver
