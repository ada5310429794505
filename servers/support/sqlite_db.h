// A thin owner of an SQLite connection and its statements. The server's own SQL always binds its
// values; names that must appear as identifiers go through QuoteIdentifier.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server_support {

// An unexpected failure of the database itself (I/O, corruption, constraint). Handlers turn it
// into kSqlError for the one request; the server goes on.
class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqliteDb;

class SqliteStatement {
 public:
  // Finalized at the end, or, with a keeper, reset and handed back to it for the next use.
  explicit SqliteStatement(sqlite3_stmt* stmt, SqliteDb* keeper = nullptr)
      : m_stmt(stmt), m_keeper(keeper) {}
  SqliteStatement(SqliteStatement&& other) noexcept
      : m_stmt(other.m_stmt), m_keeper(other.m_keeper) {
    other.m_stmt = nullptr;
  }
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  ~SqliteStatement();

  // Parameters count from 1, as in SQLite.
  SqliteStatement& Bind(int index, int64_t value);
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& BindBlob(int index, std::string_view bytes);
  SqliteStatement& BindNull(int index);

  // Steps once: true when a row is ready, false when done. Throws SqliteError on failure.
  bool Step();
  // Steps to the end (statements without rows).
  void Run();

  int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
  std::string Text(int column) const;
  bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
  int ColumnCount() const { return sqlite3_column_count(m_stmt); }
  sqlite3_stmt* Handle() const { return m_stmt; }

 private:
  void Check(int rc, const char* what) const;
  sqlite3_stmt* m_stmt;
  SqliteDb* m_keeper;
};

class SqliteDb {
 public:
  // Opens (creating when missing) the database file; ":memory:" opens a private in-memory one.
  explicit SqliteDb(const std::filesystem::path& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs fixed SQL of the server's own (no outside text in it).
  void Exec(const char* sql);
  SqliteStatement Prepare(std::string_view sql);
  // As Prepare, for the server's fixed SQL texts that run on every request: the compiled statement
  // is kept when done (reset, bindings cleared) and taken again by the next call with the same
  // text, so the text is parsed once rather than per request. Never pass a text built from
  // names or values: each distinct text stays compiled for the life of the connection (up to
  // kKeptTexts of them; others are finalized as by Prepare).
  SqliteStatement PrepareKept(std::string_view sql);

  // The authorizer of the connection. SQLite expires every compiled statement whenever its
  // authorizer is set or cleared, so one stays installed for the life of the connection and
  // defers to `authorizer` while it is set; with none set, everything is allowed.
  using Authorizer = int (*)(void* user, int action, const char*, const char*, const char*,
                             const char*);
  void SetAuthorizer(Authorizer authorizer, void* user);
  void ClearAuthorizer() { SetAuthorizer(nullptr, nullptr); }

  static constexpr size_t kKeptTexts = 128;
  int64_t LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
  int Changes() const { return sqlite3_changes(m_db); }
  sqlite3* Handle() const { return m_db; }
  std::string LastError() const { return sqlite3_errmsg(m_db); }

 private:
  friend class SqliteStatement;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Takes back a kept statement once its user is done with it.
  void Keep(sqlite3_stmt* stmt) noexcept;
  static int Authorize(void* self, int action, const char* a3, const char* a4, const char* a5,
                       const char* a6);

  sqlite3* m_db = nullptr;
  // Idle compiled statements by SQL text; more than one when a text is in use twice at once.
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> m_kept;
  Authorizer m_authorizer = nullptr;
  void* m_authorizerUser = nullptr;
};

// One transaction of the server's own work: committed by Commit(), rolled back otherwise.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  void Commit();

 private:
  SqliteDb& m_db;
  bool m_done = false;
};

// `name` as an SQL identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

}  // namespace server_support
