// The server's own tables, and the demo content a new database file starts with.
#pragma once

#include <filesystem>
#include <string>

#include "servers/dbserver/support_names.h"

namespace dbserver {

struct SeedSettings {
  std::string adminPassword;  // the administrator "admin"
  std::string demoPassword;   // the demo users
  // Without the demo only the administrator is seeded, and only when adminPassword is set.
  bool demo = true;
  int kdfIterations = 0;
};

// Creates the server's tables when missing (safe on every start).
void CreateSchema(SqliteDb& db);

// On a database without accounts: the administrator, the demo users with their rights, the
// sample library of teaching materials (GB2312 titles) and a stored view; without the demo, the
// administrator alone when it has a password. Does nothing otherwise.
void SeedIfEmpty(SqliteDb& db, const SeedSettings& settings, Clock& clock, RandomSource& random);

// The server's database, configured for client SQL, created and seeded on first start.
class ServerDatabase {
 public:
  // Throws SqliteError on a file that cannot be opened.
  ServerDatabase(const std::filesystem::path& path, const SeedSettings& seed, Clock& clock,
                 RandomSource& random);

  SqliteDb& Db() { return m_db; }

 private:
  SqliteDb m_db;
};

}  // namespace dbserver
