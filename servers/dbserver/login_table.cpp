// Open logins and their expiry.
#include "servers/dbserver/login_table.h"

#include <algorithm>

namespace dbserver {
namespace {
// Bounds how many expired link ids are remembered; past this the oldest is forgotten and
// HasExpired turns false for it.
constexpr size_t kExpiredRemembered = 4096;
}

// Draws random ids until one is neither open nor remembered as expired, so a new login never takes
// an id that HasExpired would still report.
int32_t LoginTable::Open(Login login) {
  int32_t linkId = 0;
  do {
    linkId = RandomPositiveI32(m_random);
  } while (m_logins.count(linkId) != 0 || m_expired.count(linkId) != 0);
  login.linkId = linkId;
  m_logins.emplace(linkId, std::move(login));
  return linkId;
}

Login* LoginTable::Find(int32_t linkId) {
  const auto it = m_logins.find(linkId);
  return it == m_logins.end() ? nullptr : &it->second;
}

bool LoginTable::Close(int32_t linkId) { return m_logins.erase(linkId) != 0; }

// Keeps the set and its insertion order together: the 4097th id pushes out the oldest, so the set
// holds at most 4096 ids.
void LoginTable::RememberExpired(int32_t linkId) {
  m_expired.insert(linkId);
  m_expiredOrder.push_back(linkId);
  if (m_expiredOrder.size() > kExpiredRemembered) {
    m_expired.erase(m_expiredOrder.front());
    m_expiredOrder.pop_front();
  }
}

// Idle means strictly more than idleSeconds: a login last active at 100 with a time-out of 60
// survives at now 160 and ends at 161.
std::vector<int32_t> LoginTable::ExpireIdle(int64_t now, int64_t idleSeconds) {
  std::vector<int32_t> ended;
  for (auto it = m_logins.begin(); it != m_logins.end();) {
    if (now - it->second.lastActive > idleSeconds) {
      ended.push_back(it->first);
      RememberExpired(it->first);
      it = m_logins.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

// Unlike ExpireIdle, the ids ended here are not remembered as expired.
std::vector<int32_t> LoginTable::CloseAllOf(int32_t userId) {
  std::vector<int32_t> ended;
  for (auto it = m_logins.begin(); it != m_logins.end();) {
    if (it->second.userId == userId) {
      ended.push_back(it->first);
      it = m_logins.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

int32_t LoginTable::CountOf(int32_t userId) const {
  return static_cast<int32_t>(
      std::count_if(m_logins.begin(), m_logins.end(),
                    [&](const auto& entry) { return entry.second.userId == userId; }));
}

std::vector<Login> LoginTable::All() const {
  std::vector<Login> out;
  out.reserve(m_logins.size());
  for (const auto& entry : m_logins) out.push_back(entry.second);
  // Ties in loginTime fall back to linkId, so the order does not depend on the hash map's order.
  std::sort(out.begin(), out.end(), [](const Login& a, const Login& b) {
    return a.loginTime != b.loginTime ? a.loginTime < b.loginTime : a.linkId < b.linkId;
  });
  return out;
}

}  // namespace dbserver
