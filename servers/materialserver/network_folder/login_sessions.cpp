// Address-bound logins with a one-hour lifetime.
#include "servers/materialserver/network_folder/login_sessions.h"

#include <iterator>

namespace materialserver {

// Each login removes every expired entry, so the map holds only logins from the last hour.
// IsLoggedIn never removes entries.
void LoginSessions::Record(int64_t userId, const std::string& address) {
  const int64_t now = m_clock.Now();
  const std::lock_guard lock(m_mutex);
  for (auto it = m_loginTimes.begin(); it != m_loginTimes.end();) {
    it = now - it->second >= kLoginLifetimeSeconds ? m_loginTimes.erase(it) : std::next(it);
  }
  // A repeated login overwrites the earlier time and starts a new hour.
  m_loginTimes[{userId, address}] = now;
}

bool LoginSessions::IsLoggedIn(int64_t userId, const std::string& address) {
  const int64_t now = m_clock.Now();
  const std::lock_guard lock(m_mutex);
  const auto found = m_loginTimes.find({userId, address});
  // A login at 1000 counts until 4599 and fails at 4600. A negative difference, meaning a login
  // time ahead of the clock, also fails.
  return found != m_loginTimes.end() && now - found->second >= 0 &&
         now - found->second < kLoginLifetimeSeconds;
}

}  // namespace materialserver
