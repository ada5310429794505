// A thin owner of an SQLite connection and its statements. The server's own SQL always binds its
// values; names that must appear as identifiers go through QuoteIdentifier.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dbserver {

// An unexpected failure of the database itself (I/O, corruption, constraint). Handlers turn it
// into kSqlError for the one request; the server goes on.
class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqliteStatement {
 public:
  explicit SqliteStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
  SqliteStatement(SqliteStatement&& other) noexcept : m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
  }
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  ~SqliteStatement() { sqlite3_finalize(m_stmt); }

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
  int64_t LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
  int Changes() const { return sqlite3_changes(m_db); }
  sqlite3* Handle() const { return m_db; }
  std::string LastError() const { return sqlite3_errmsg(m_db); }

 private:
  sqlite3* m_db = nullptr;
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

}  // namespace dbserver
