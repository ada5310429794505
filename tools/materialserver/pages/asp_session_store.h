// Per-visitor values that pages keep between requests (Session(name)). A visitor is known by an
// unguessable id in a cookie; a session not used for its idle time is forgotten. The number of
// sessions and the size of each are bounded, so visitors cannot make the server grow without end.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "tools/dbserver/clock.h"

namespace materialserver::pages {

// A text (UTF-8), a number or a truth value: what a page may keep.
using SessionValue = std::variant<std::string, double, bool>;

struct SessionLimits {
  int64_t idleSeconds = 20 * 60;
  size_t maxSessions = 10000;
  size_t maxBytesPerSession = size_t{64} << 10;  // names and values
};

class SessionStore {
 public:
  // 128 random bits, as 32 lower-case hexadecimal digits.
  static constexpr size_t kIdLength = 32;

  SessionStore(dbserver::Clock& clock, dbserver::RandomSource& random, SessionLimits limits = {});

  // True when `id` names a live session, which then counts as used now.
  bool Resume(const std::string& id);
  // Starts an empty session and returns its id. Expired sessions are dropped first; when the
  // store is still full, the one idle the longest makes room. Throws when the system's random
  // generator fails (no session is made).
  std::string Start();
  // The value kept under `name`; nullopt when there is none or the session is gone.
  std::optional<SessionValue> Get(const std::string& id, const std::string& name);

  enum class SetResult { kOk, kTooLarge, kNoSession };
  // Keeps `value` under `name` (nullopt removes it). kTooLarge leaves the session as it was.
  SetResult Set(const std::string& id, const std::string& name,
                const std::optional<SessionValue>& value);
  // Forgets the session and everything in it.
  void Abandon(const std::string& id);
  size_t Count();

  // True for a text that has the form of an id (anything else from a cookie is ignored).
  static bool IsWellFormedId(const std::string& text);

 private:
  struct Session {
    int64_t lastUse = 0;
    size_t bytes = 0;
    std::map<std::string, SessionValue> values;
  };
  // The session named `id` when it is live; an expired one is dropped. Needs m_mutex.
  Session* FindLive(const std::string& id, int64_t now);
  void DropExpired(int64_t now);

  dbserver::Clock& m_clock;
  dbserver::RandomSource& m_random;
  const SessionLimits m_limits;
  std::mutex m_mutex;
  std::map<std::string, Session> m_sessions;
};

}  // namespace materialserver::pages
