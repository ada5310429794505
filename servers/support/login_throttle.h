// Failed logins counted per client address and per user name, so that guessing passwords gets a
// few tries per window wherever it comes from. An attempt counts as failed from the moment it is
// admitted until it is known to have succeeded, so many guesses sent at once cannot slip past the
// count while their passwords are still being checked. Memory is bounded: at most `maxTracked`
// addresses and as many user names are remembered.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "servers/support/clock.h"

namespace server_support {

struct ThrottleLimits {
  int failuresPerAddress = 10;
  // Higher than per address: guesses from many addresses at one user lock its owner out too.
  int failuresPerUser = 30;
  int64_t windowSeconds = 15 * 60;
  size_t maxTracked = 10000;  // addresses, and user names, each
};

class LoginThrottle {
 public:
  explicit LoginThrottle(Clock& clock, ThrottleLimits limits = {});

  // 0 when a login of `user` from `address` may be tried now (it then counts as failed until
  // Accepted); else the seconds until it may be tried, and nothing is counted.
  int64_t Attempt(std::string_view address, std::string_view user);
  // The attempt admitted for `user` from `address` had the right password.
  void Accepted(std::string_view address, std::string_view user);

  const ThrottleLimits& Limits() const { return m_limits; }

 private:
  struct Window {
    int64_t start = 0;
    int failures = 0;
  };
  class Counter {
   public:
    Counter(int maxFailures, const ThrottleLimits& limits)
        : m_maxFailures(maxFailures), m_limits(limits) {}
    // Seconds until `key` may try again at `now`; 0 when it may.
    int64_t Wait(const std::string& key, int64_t now);
    void Add(const std::string& key, int64_t now);
    void Remove(const std::string& key);

   private:
    void MakeRoom(int64_t now);
    const int m_maxFailures;
    const ThrottleLimits& m_limits;
    std::map<std::string, Window, std::less<>> m_windows;
  };

  Clock& m_clock;
  const ThrottleLimits m_limits;
  std::mutex m_mutex;
  Counter m_addresses;
  Counter m_users;
};

}  // namespace server_support
