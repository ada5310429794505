// Key/value settings in SQLite.
#include "servers/dbserver/settings_store.h"

namespace dbserver {

// A missing key gives `fallback` here and an empty string in Text, so Text callers cannot tell an
// absent key from a stored empty text.
int32_t SettingsStore::Int(const char* key, int32_t fallback) {
  SqliteStatement stmt = m_db.PrepareKept("SELECT value FROM srv_settings WHERE key = ?1");
  stmt.Bind(1, std::string_view(key));
  return stmt.Step() ? static_cast<int32_t>(stmt.Int(0)) : fallback;
}

// value has no declared type, so INSERT OR REPLACE on key overwrites an earlier value whether it
// was stored as a number or as text.
void SettingsStore::SetInt(const char* key, int32_t value) {
  m_db.PrepareKept("INSERT OR REPLACE INTO srv_settings(key, value) VALUES(?1, ?2)")
      .Bind(1, std::string_view(key))
      .Bind(2, int64_t{value})
      .Run();
}

std::string SettingsStore::Text(const char* key) {
  SqliteStatement stmt = m_db.PrepareKept("SELECT value FROM srv_settings WHERE key = ?1");
  stmt.Bind(1, std::string_view(key));
  return stmt.Step() ? stmt.Text(0) : std::string();
}

void SettingsStore::SetText(const char* key, std::string_view value) {
  m_db.PrepareKept("INSERT OR REPLACE INTO srv_settings(key, value) VALUES(?1, ?2)")
      .Bind(1, std::string_view(key))
      .Bind(2, value)
      .Run();
}

}  // namespace dbserver
