// SQLite connection and statement owners.
#include "servers/support/sqlite_db.h"

namespace server_support {

SqliteStatement::~SqliteStatement() {
  // A kept statement goes back to its keeper, so statements from PrepareKept must be destroyed
  // before their SqliteDb; a moved-from object holds null, and finalizing null does nothing.
  if (m_keeper != nullptr && m_stmt != nullptr) {
    m_keeper->Keep(m_stmt);
  } else {
    sqlite3_finalize(m_stmt);
  }
}

void SqliteStatement::Check(int rc, const char* what) const {
  if (rc != SQLITE_OK) {
    // The message is taken from the connection that owns the statement.
    throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
  }
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
  Check(sqlite3_bind_int64(m_stmt, index, value), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes now, so `text` need only live through this call.
  Check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view bytes) {
  Check(sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  Check(sqlite3_bind_null(m_stmt, index), "bind");
  return *this;
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as busy or constraint failures, throws; the statement is reset later by
  // Keep or finalized.
  throw SqliteError(std::string("step: ") + sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

std::string SqliteStatement::Text(int column) const {
  // Read as a blob so bytes after an embedded null survive, with the size taken afterwards; a NULL
  // column gives a null pointer and so an empty string, the same as empty text, which IsNull tells
  // apart.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
  const int size = sqlite3_column_bytes(m_stmt, column);
  return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

SqliteDb::SqliteDb(const std::filesystem::path& path) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &m_db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a handle carrying the error, which must be closed; a null
    // handle means none could be allocated.
    const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    m_db = nullptr;
    throw SqliteError("cannot open " + path.string() + ": " + message);
  }
  sqlite3_extended_result_codes(m_db, 1);
  // Installed once with this object as context; SetAuthorizer only swaps the pointers Authorize
  // reads, so compiled statements are not expired.
  sqlite3_set_authorizer(m_db, &SqliteDb::Authorize, this);
}

SqliteDb::~SqliteDb() {
  // Idle kept statements are finalized first; sqlite3_close_v2 defers the close while other
  // statements are still open.
  for (auto& [text, statements] : m_kept) {
    for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(m_db);
}

int SqliteDb::Authorize(void* self, int action, const char* a3, const char* a4, const char* a5,
                        const char* a6) {
  const auto& db = *static_cast<const SqliteDb*>(self);
  if (db.m_authorizer == nullptr) return SQLITE_OK;
  return db.m_authorizer(db.m_authorizerUser, action, a3, a4, a5, a6);
}

void SqliteDb::SetAuthorizer(Authorizer authorizer, void* user) {
  m_authorizer = authorizer;
  m_authorizerUser = user;
}

void SqliteDb::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocates the message; it is copied before sqlite3_free releases it.
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw SqliteError(message);
  }
}

SqliteStatement SqliteDb::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw SqliteError("prepare: " + LastError());
  }
  return SqliteStatement(stmt);
}

SqliteStatement SqliteDb::PrepareKept(std::string_view sql) {
  const auto found = m_kept.find(sql);
  // The most recently returned idle statement of this text is reused; Keep has already reset it
  // and cleared its bindings.
  if (found != m_kept.end() && !found->second.empty()) {
    sqlite3_stmt* const stmt = found->second.back();
    found->second.pop_back();
    return SqliteStatement(stmt, this);
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw SqliteError("prepare: " + LastError());
  }
  // Example: with 128 texts already kept, a new text gets no keeper and is finalized when done; a
  // known text whose statements are all in use gets another one kept, growing its vector.
  const bool keep = found != m_kept.end() || m_kept.size() < kKeptTexts;
  return SqliteStatement(stmt, keep ? this : nullptr);
}

void SqliteDb::Keep(sqlite3_stmt* stmt) noexcept {
  // Resetting ends the statement's read or write at once, as finalizing would.
  sqlite3_reset(stmt);
  // Cleared so the next user does not inherit earlier values; parameters it leaves unbound read as
  // NULL.
  sqlite3_clear_bindings(stmt);
  try {
    // sqlite3_sql gives the text the statement was prepared from, the same key PrepareKept looks
    // up.
    const std::string_view text = sqlite3_sql(stmt);
    auto found = m_kept.find(text);
    if (found == m_kept.end()) found = m_kept.emplace(std::string(text), 0).first;
    found->second.push_back(stmt);
  } catch (...) {
    sqlite3_finalize(stmt);  // out of memory: not kept
  }
}

// IMMEDIATE takes the write lock at once, so a conflict with another writer surfaces here rather
// than at a later write.
SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db) { m_db.Exec("BEGIN IMMEDIATE"); }

SqliteTransaction::~SqliteTransaction() {
  // Calls sqlite3_exec directly and ignores its result, so the destructor cannot throw.
  if (!m_done) sqlite3_exec(m_db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
  m_db.Exec("COMMIT");
  // Set only after COMMIT succeeds; if Exec throws, the destructor still rolls back.
  m_done = true;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    // Each double quote is doubled, e.g. a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace server_support
