// Per-visitor values that pages keep between requests (Session(name)). A visitor is known by an
// unguessable id in a cookie; a session not used for its idle time is forgotten. The number of
// sessions and the size of each are bounded, so visitors cannot make the server grow without end.
// A session may hold component calls to make when it ends (a database login to log out), however
// it ends: abandoned, idle past its time, or dropped to make room.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "servers/support/clock.h"

namespace materialserver::pages {

// A text (UTF-8), a number or a truth value: what a page may keep.
using SessionValue = std::variant<std::string, double, bool>;

// A call made when a session ends: the object made by its ProgID, its method called with `args`.
struct SessionEndCall {
  std::string progId;
  std::string method;
  std::vector<SessionValue> args;
  bool operator==(const SessionEndCall&) const = default;
};
// Makes the end calls of sessions that ended, on the thread that ended them, outside the store's
// lock. It must not throw.
using SessionEndHandler = std::function<void(std::vector<SessionEndCall>)>;

struct SessionLimits {
  int64_t idleSeconds = 20 * 60;
  size_t maxSessions = 10000;
  size_t maxBytesPerSession = size_t{64} << 10;  // names, values and end calls
  size_t maxEndCallsPerSession = 8;
};

class SessionStore {
 public:
  // 128 random bits, as 32 lower-case hexadecimal digits.
  static constexpr size_t kIdLength = 32;

  SessionStore(server_support::Clock& clock, server_support::RandomSource& random,
               SessionLimits limits = {}, SessionEndHandler onEnd = {});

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
  // Adds a call to make when the session ends; kTooLarge past the session's size or call count.
  SetResult AddEndCall(const std::string& id, SessionEndCall call);
  // Makes the session's end calls now (not again when it ends); its values stay.
  void MakeEndCallsNow(const std::string& id);
  // Forgets the session and everything in it, making its end calls.
  void Abandon(const std::string& id);
  // Ends every session idle past its time (the server calls this now and then, so their end
  // calls are made even when no visitor comes back).
  void EndIdle();
  size_t Count();

  // True for a text that has the form of an id (anything else from a cookie is ignored).
  static bool IsWellFormedId(const std::string& text);

 private:
  struct Session {
    int64_t lastUse = 0;
    size_t bytes = 0;
    std::map<std::string, SessionValue> values;
    std::vector<SessionEndCall> endCalls;
  };
  using Sessions = std::map<std::string, Session>;
  // Holds m_mutex; on leaving, makes the end calls of the sessions that ended meanwhile.
  class Locked;
  // The session named `id` when it is live; an expired one is ended. Needs m_mutex.
  Session* FindLive(const std::string& id, int64_t now);
  void EndExpired(int64_t now);
  // Drops a session and queues its end calls. Needs m_mutex.
  Sessions::iterator End(Sessions::iterator session);

  server_support::Clock& m_clock;
  server_support::RandomSource& m_random;
  const SessionLimits m_limits;
  const SessionEndHandler m_onEnd;
  std::mutex m_mutex;
  Sessions m_sessions;
  std::vector<SessionEndCall> m_ended;  // queued under m_mutex, made after it is released
};

}  // namespace materialserver::pages
