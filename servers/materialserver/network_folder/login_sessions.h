// Who logged in from where. A folder request carries no password, so it is answered only for a
// user who logged in with the password from the same client address within the last hour.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "servers/support/clock.h"

namespace materialserver {

inline constexpr int64_t kLoginLifetimeSeconds = 3600;

class LoginSessions {
 public:
  explicit LoginSessions(server_support::Clock& clock) : m_clock(clock) {}

  // Records a successful login of `userId` from `address`; forgets expired logins.
  void Record(int64_t userId, const std::string& address);
  // True when `userId` logged in from `address` less than an hour ago.
  bool IsLoggedIn(int64_t userId, const std::string& address);

 private:
  server_support::Clock& m_clock;
  std::mutex m_mutex;
  std::map<std::pair<int64_t, std::string>, int64_t> m_loginTimes;  // seconds since 1970
};

}  // namespace materialserver
