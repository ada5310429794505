// Held queries.
#include "servers/dbserver/open_queries.h"

#include <algorithm>

namespace dbserver {

QueryIdRecord OpenQueries::Add(int32_t linkId, int32_t userId, int64_t now, ResultSet result) {
  // Skips handles still held and restarts at 1 from a non-positive value; with handles 5 and 6
  // held and m_nextHandle at 5, the new query gets 7.
  while (m_queries.count(m_nextHandle) != 0 || m_nextHandle <= 0) {
    m_nextHandle = m_nextHandle <= 0 ? 1 : m_nextHandle + 1;
  }
  OpenQuery query;
  query.handle = m_nextHandle++;
  // The random tag must match as well, so a handle alone does not name a query.
  query.tag = RandomPositiveI32(m_random);
  query.linkId = linkId;
  query.userId = userId;
  query.lastUsed = now;
  const int64_t rows = result.RowCount();
  // The memory is counted before the result moves into shared ownership; the record count in the
  // QueryId is clamped to INT32_MAX.
  m_memoryBytes += result.MemoryBytes();
  query.result = std::make_shared<const ResultSet>(std::move(result));
  const QueryIdRecord id{query.handle, static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX)),
                         query.tag};
  m_queries.emplace(query.handle, std::move(query));
  return id;
}

OpenQuery* OpenQueries::Find(int32_t linkId, int32_t handle, int32_t tag) {
  const auto it = m_queries.find(handle);
  if (it == m_queries.end() || it->second.tag != tag || it->second.linkId != linkId) return nullptr;
  return &it->second;
}

// Subtracts the result's memory when the entry is erased, even if a reader still shares the
// result.
void OpenQueries::Erase(std::map<int32_t, OpenQuery>::iterator it) {
  m_memoryBytes -= it->second.result->MemoryBytes();
  m_queries.erase(it);
}

bool OpenQueries::Close(int32_t linkId, int32_t handle, int32_t tag) {
  if (Find(linkId, handle, tag) == nullptr) return false;
  Erase(m_queries.find(handle));
  return true;
}

void OpenQueries::CloseAllOf(int32_t linkId) {
  // The next iterator is taken before Erase, which invalidates the erased one.
  for (auto it = m_queries.begin(); it != m_queries.end();) {
    const auto next = std::next(it);
    if (it->second.linkId == linkId) Erase(it);
    it = next;
  }
}

// Idle means strictly more than idleSeconds since lastUsed, as for logins.
void OpenQueries::ExpireIdle(int64_t now, int64_t idleSeconds) {
  for (auto it = m_queries.begin(); it != m_queries.end();) {
    const auto next = std::next(it);
    if (now - it->second.lastUsed > idleSeconds) Erase(it);
    it = next;
  }
}

// Counts across all logins of the user; DoSql compares this with the account's concurrent limit.
int32_t OpenQueries::CountOfUser(int32_t userId) const {
  return static_cast<int32_t>(std::count_if(m_queries.begin(), m_queries.end(), [&](const auto& e) {
    return e.second.userId == userId;
  }));
}

int32_t OpenQueries::CountOfLink(int32_t linkId) const {
  return static_cast<int32_t>(std::count_if(m_queries.begin(), m_queries.end(), [&](const auto& e) {
    return e.second.linkId == linkId;
  }));
}

}  // namespace dbserver
