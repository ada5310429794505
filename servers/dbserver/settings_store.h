// The server's persistent settings (limits, time-outs, log switch, its own account) in
// srv_settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "servers/dbserver/support_names.h"

namespace dbserver {

namespace setting {
inline constexpr const char* kMaxLinkNum = "max_link_num";
inline constexpr const char* kMaxConcurrentNum = "max_concurrent_num";
inline constexpr const char* kLinkTimeout = "link_timeout";    // seconds a login may stay idle
inline constexpr const char* kQueryTimeout = "query_timeout";  // seconds a query may stay unused
inline constexpr const char* kLogOn = "log_on";
inline constexpr const char* kServerUsername = "server_username";
inline constexpr const char* kServerPasswordHash = "server_password_hash";
}  // namespace setting

class SettingsStore {
 public:
  explicit SettingsStore(SqliteDb& db) : m_db(db) {}

  int32_t Int(const char* key, int32_t fallback);
  void SetInt(const char* key, int32_t value);
  std::string Text(const char* key);
  void SetText(const char* key, std::string_view value);

 private:
  SqliteDb& m_db;
};

}  // namespace dbserver
