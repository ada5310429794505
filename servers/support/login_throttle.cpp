// Fixed windows of failed logins: a key's window starts at its first failure and ends
// `windowSeconds` later, when its count starts again from zero.
#include "servers/support/login_throttle.h"

#include <algorithm>
#include <iterator>

namespace server_support {

// The counters keep a reference to the member m_limits, which is declared before them and is
// already built here; the `limits` argument itself is not referenced after construction.
LoginThrottle::LoginThrottle(Clock& clock, ThrottleLimits limits)
    : m_clock(clock),
      m_limits(limits),
      m_addresses(m_limits.failuresPerAddress, m_limits),
      m_users(m_limits.failuresPerUser, m_limits) {}

int64_t LoginThrottle::Counter::Wait(const std::string& key, int64_t now) {
  const auto found = m_windows.find(key);
  if (found == m_windows.end()) return 0;
  const int64_t end = found->second.start + m_limits.windowSeconds;
  // A window is erased once it is over; a start later than `now` means the clock went back, and
  // dropping it keeps a key from being blocked longer than one window.
  if (now >= end || now < found->second.start) {  // over, or the clock went back
    m_windows.erase(found);
    return 0;
  }
  // Example: start 100 and windowSeconds 900 give end 1000; at now 400 with failures at the
  // maximum the wait is 600, and below it 0.
  return found->second.failures >= m_maxFailures ? end - now : 0;
}

void LoginThrottle::Counter::Add(const std::string& key, int64_t now) {
  auto found = m_windows.find(key);
  if (found == m_windows.end()) {
    // Room is made only before a new key is inserted, so updating a tracked key never evicts
    // anything.
    MakeRoom(now);
    found = m_windows.emplace(key, Window{now, 0}).first;
  }
  ++found->second.failures;
}

void LoginThrottle::Counter::Remove(const std::string& key) {
  const auto found = m_windows.find(key);
  // Undoes the failure counted at Attempt; the window goes once no failures remain, so a success
  // leaves only the other attempts counted.
  if (found != m_windows.end() && --found->second.failures <= 0) m_windows.erase(found);
}

void LoginThrottle::Counter::MakeRoom(int64_t now) {
  // At capacity, expired windows are dropped first; if still full, windows with the oldest start
  // go one at a time (each a full scan) until one slot is free.
  if (m_windows.size() < m_limits.maxTracked) return;
  for (auto it = m_windows.begin(); it != m_windows.end();)
    it = now - it->second.start >= m_limits.windowSeconds ? m_windows.erase(it) : std::next(it);
  while (!m_windows.empty() && m_windows.size() >= m_limits.maxTracked) {
    m_windows.erase(std::min_element(m_windows.begin(), m_windows.end(), [](auto& a, auto& b) {
      return a.second.start < b.second.start;
    }));
  }
}

int64_t LoginThrottle::Attempt(std::string_view address, std::string_view user) {
  const int64_t now = m_clock.Now();
  const std::string addressKey(address);
  const std::string userKey(user);
  const std::lock_guard lock(m_mutex);
  // Both counters are checked before either counts, so a refused attempt is counted in neither;
  // the wait is the longer of the two.
  const int64_t wait = std::max(m_addresses.Wait(addressKey, now), m_users.Wait(userKey, now));
  if (wait > 0) return wait;
  m_addresses.Add(addressKey, now);
  m_users.Add(userKey, now);
  return 0;
}

void LoginThrottle::Accepted(std::string_view address, std::string_view user) {
  const std::lock_guard lock(m_mutex);
  m_addresses.Remove(std::string(address));
  m_users.Remove(std::string(user));
}

}  // namespace server_support
