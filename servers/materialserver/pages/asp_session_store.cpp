// The session store: one map under one lock; sessions are small and operations short. End calls
// are made after the lock is released, since they reach other servers.
#include "servers/materialserver/pages/asp_session_store.h"

#include <algorithm>

namespace materialserver::pages {
namespace {

// What one kept value costs beyond its name and text: the map node and the value itself.
constexpr size_t kEntryOverhead = 64;

// A value's cost is a fixed 64 bytes plus its text. For example, "abc" costs 67, while a number or
// truth value costs 64.
size_t SizeOf(const SessionValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return kEntryOverhead + (text != nullptr ? text->size() : 0);
}

// The name counts too. For example, name "user" with value "bob" costs 4 + 64 + 3 = 71.
size_t SizeOf(const std::string& name, const SessionValue& value) {
  return name.size() + SizeOf(value);
}

// For example, a 10-character ProgID, a 6-character method and two number arguments cost 64 + 16 +
// 128 = 208.
size_t SizeOf(const SessionEndCall& call) {
  size_t bytes = kEntryOverhead + call.progId.size() + call.method.size();
  for (const SessionValue& arg : call.args) bytes += SizeOf(arg);
  return bytes;
}

// Each byte becomes two lower-case digits, high half first; for example, bytes 0x0f 0xa0 become
// "0fa0". kIdLength / 2 bytes therefore give exactly kIdLength characters, the form IsWellFormedId
// accepts.
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace

class SessionStore::Locked {
 public:
  explicit Locked(SessionStore& store) : m_store(store), m_lock(store.m_mutex) {}
  // Queued end calls are taken while still locked, and the handler runs only after unlocking. Slow
  // calls therefore do not hold up other requests, and the handler may use the store again without
  // deadlock.
  ~Locked() {
    std::vector<SessionEndCall> ended;
    ended.swap(m_store.m_ended);
    m_lock.unlock();
    if (!ended.empty() && m_store.m_onEnd) m_store.m_onEnd(std::move(ended));
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SessionStore& m_store;
  std::unique_lock<std::mutex> m_lock;
};

SessionStore::SessionStore(server_support::Clock& clock, server_support::RandomSource& random,
                           SessionLimits limits, SessionEndHandler onEnd)
    : m_clock(clock), m_random(random), m_limits(limits), m_onEnd(std::move(onEnd)) {}

bool SessionStore::IsWellFormedId(const std::string& text) {
  // Only lower-case digits are accepted, the form Hex produces, so an upper-case cookie id is
  // ignored rather than looked up.
  return text.size() == kIdLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The calls are moved out before erase destroys the session. The returned iterator lets loops
// continue past the erased entry.
SessionStore::Sessions::iterator SessionStore::End(Sessions::iterator session) {
  std::vector<SessionEndCall>& calls = session->second.endCalls;
  m_ended.insert(m_ended.end(), std::make_move_iterator(calls.begin()),
                 std::make_move_iterator(calls.end()));
  return m_sessions.erase(session);
}

SessionStore::Session* SessionStore::FindLive(const std::string& id, int64_t now) {
  const auto found = m_sessions.find(id);
  if (found == m_sessions.end()) return nullptr;
  // An expired session is ended on the spot, even between EndIdle runs. For example, with 1200
  // idle seconds, a session last used at 1000 is dead from 2200 on.
  if (now - found->second.lastUse >= m_limits.idleSeconds) {
    End(found);
    return nullptr;
  }
  return &found->second;
}

void SessionStore::EndExpired(int64_t now) {
  for (auto it = m_sessions.begin(); it != m_sessions.end();)
    it = now - it->second.lastUse >= m_limits.idleSeconds ? End(it) : std::next(it);
}

bool SessionStore::Resume(const std::string& id) {
  // A malformed id is rejected before the clock is read or the lock taken.
  if (!IsWellFormedId(id)) return false;
  const int64_t now = m_clock.Now();
  const Locked lock(*this);
  Session* const session = FindLive(id, now);
  if (session == nullptr) return false;
  session->lastUse = now;
  return true;
}

std::string SessionStore::Start() {
  const int64_t now = m_clock.Now();
  const Locked lock(*this);
  // Expired sessions are dropped first. Then the least recently used ones are ended until there is
  // room. The empty check keeps min_element off an empty map when maxSessions is 0.
  if (m_sessions.size() >= m_limits.maxSessions) EndExpired(now);
  while (!m_sessions.empty() && m_sessions.size() >= m_limits.maxSessions) {
    End(std::min_element(m_sessions.begin(), m_sessions.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    }));
  }
  // A colliding id is simply drawn again. If m_random throws, nothing has been added.
  for (;;) {
    std::string id = Hex(m_random.Bytes(kIdLength / 2));
    if (m_sessions.contains(id)) continue;
    m_sessions[id].lastUse = now;
    return id;
  }
}

std::optional<SessionValue> SessionStore::Get(const std::string& id, const std::string& name) {
  const int64_t now = m_clock.Now();
  const Locked lock(*this);
  Session* const session = FindLive(id, now);
  if (session == nullptr) return std::nullopt;
  const auto found = session->values.find(name);
  if (found == session->values.end()) return std::nullopt;
  return found->second;
}

SessionStore::SetResult SessionStore::Set(const std::string& id, const std::string& name,
                                          const std::optional<SessionValue>& value) {
  const int64_t now = m_clock.Now();
  const Locked lock(*this);
  Session* const session = FindLive(id, now);
  if (session == nullptr) return SetResult::kNoSession;
  const auto found = session->values.find(name);
  // Replacing a value swaps its old cost for the new one. For example, with bytes 200, changing
  // "name" from "ab" (70) to "abcd" (72) gives 202. The check comes before any change, so
  // kTooLarge neither alters values nor refreshes lastUse.
  const size_t oldBytes = found == session->values.end() ? 0 : SizeOf(name, found->second);
  const size_t newBytes = value ? SizeOf(name, *value) : 0;
  if (session->bytes - oldBytes + newBytes > m_limits.maxBytesPerSession)
    return SetResult::kTooLarge;
  session->bytes = session->bytes - oldBytes + newBytes;
  session->lastUse = now;
  // Removing a name that is not kept still returns kOk and only refreshes lastUse.
  if (!value) {
    if (found != session->values.end()) session->values.erase(found);
  } else {
    session->values.insert_or_assign(name, *value);
  }
  return SetResult::kOk;
}

SessionStore::SetResult SessionStore::AddEndCall(const std::string& id, SessionEndCall call) {
  const int64_t now = m_clock.Now();
  const Locked lock(*this);
  Session* const session = FindLive(id, now);
  if (session == nullptr) return SetResult::kNoSession;
  const size_t bytes = SizeOf(call);
  // Both limits apply. With the defaults, a ninth call is refused even if bytes remain.
  if (session->endCalls.size() >= m_limits.maxEndCallsPerSession ||
      session->bytes + bytes > m_limits.maxBytesPerSession)
    return SetResult::kTooLarge;
  session->bytes += bytes;
  session->lastUse = now;
  session->endCalls.push_back(std::move(call));
  return SetResult::kOk;
}

void SessionStore::MakeEndCallsNow(const std::string& id) {
  const Locked lock(*this);
  const auto found = m_sessions.find(id);
  if (found == m_sessions.end()) return;
  Session& session = found->second;
  // Each call's cost is given back, so the freed bytes can hold new values. The calls are made
  // when the lock is released. lastUse is not refreshed.
  for (SessionEndCall& call : session.endCalls) {
    session.bytes -= SizeOf(call);
    m_ended.push_back(std::move(call));
  }
  session.endCalls.clear();
}

void SessionStore::Abandon(const std::string& id) {
  const Locked lock(*this);
  const auto found = m_sessions.find(id);
  // End queues the session's calls, and Locked makes them once this returns.
  if (found != m_sessions.end()) End(found);
}

void SessionStore::EndIdle() {
  const int64_t now = m_clock.Now();
  const Locked lock(*this);
  EndExpired(now);
}

size_t SessionStore::Count() {
  // A plain lock is enough here, since nothing can end and no calls get queued.
  const std::lock_guard lock(m_mutex);
  return m_sessions.size();
}

}  // namespace materialserver::pages
