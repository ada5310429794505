// Queries held for their logins between DoSQL and CloseQuery, with the memory they take.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "servers/dbserver/result_set.h"
#include "servers/dbserver/support_names.h"
#include "servers/dbserver/wire_records.h"

namespace dbserver {

struct OpenQuery {
  int32_t handle = 0;
  int32_t tag = 0;
  int32_t linkId = 0;
  int32_t userId = 0;
  int64_t lastUsed = 0;
  std::shared_ptr<const ResultSet> result;
};

class OpenQueries {
 public:
  explicit OpenQueries(RandomSource& random) : m_random(random) {}

  // Holds `result` for the login and returns its QueryId (handle, record count, tag).
  QueryIdRecord Add(int32_t linkId, int32_t userId, int64_t now, ResultSet result);
  // The query when handle and tag match and it belongs to `linkId`; nullptr otherwise.
  OpenQuery* Find(int32_t linkId, int32_t handle, int32_t tag);
  bool Close(int32_t linkId, int32_t handle, int32_t tag);
  void CloseAllOf(int32_t linkId);
  // Drops queries unused for more than `idleSeconds`.
  void ExpireIdle(int64_t now, int64_t idleSeconds);

  int32_t Count() const { return static_cast<int32_t>(m_queries.size()); }
  int32_t CountOfUser(int32_t userId) const;
  int32_t CountOfLink(int32_t linkId) const;
  size_t MemoryBytes() const { return m_memoryBytes; }

 private:
  void Erase(std::map<int32_t, OpenQuery>::iterator it);
  RandomSource& m_random;
  std::map<int32_t, OpenQuery> m_queries;  // by handle
  int32_t m_nextHandle = 1;
  size_t m_memoryBytes = 0;
};

}  // namespace dbserver
