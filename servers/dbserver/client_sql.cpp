// Client SQL under the authorizer, with time and memory limits.
#include "servers/dbserver/client_sql.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/core/ascii_case.h"

#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

// Per-statement state shared by the authorizer, progress and update callbacks through their user
// pointer; `denial` keeps only the first refusal, so a later callback never overwrites the reason
// the client is given.
struct RunContext {
  const SqlAccess& access;
  int32_t denial = 0;  // the first refusal, as a ResultCode
  SqlOutcome& outcome;
  std::chrono::steady_clock::time_point deadline;
};

// SQLite passes null for authorizer arguments that do not apply; null becomes an empty view so the
// checks below can compare it without testing for null.
std::string_view Arg(const char* text) {
  return text ? std::string_view(text) : std::string_view();
}

// Case-insensitive prefix test, so "SQLITE_master" matches as well as "sqlite_master"; a name
// shorter than the prefix never matches.
bool IsSqliteTable(std::string_view name) {
  constexpr std::string_view kPrefix = "sqlite_";
  return name.size() >= kPrefix.size() &&
         platform::EqualsIgnoringAsciiCase(name.substr(0, kPrefix.size()), kPrefix);
}

// Returns SQLITE_OK when the login holds `right` on `table` (active), else records the refusal.
int Need(RunContext& ctx, std::string_view table, int32_t right, int32_t refusal) {
  // Checks run in a fixed order: a reserved name gives `refusal`, an inactive table gives
  // kServerPaused, then the rights. An empty table name skips both table checks and asks only for
  // the login-wide rights.
  if (!table.empty() && IsReservedName(table)) {
    if (ctx.denial == 0) ctx.denial = refusal;
    return SQLITE_DENY;
  }
  if (!table.empty() && !ctx.access.isActive(table)) {
    if (ctx.denial == 0) ctx.denial = kServerPaused;
    return SQLITE_DENY;
  }
  // Every bit of `right` must be present in the mask; for example, asking for kRightQuery on a
  // table whose mask lacks it records kNoQueryRight.
  if ((ctx.access.rightsOn(table) & right) == right) return SQLITE_OK;
  if (ctx.denial == 0) ctx.denial = refusal;
  return SQLITE_DENY;
}

// Refuses without looking at rights and keeps an earlier denial if one is already recorded.
int Refuse(RunContext& ctx, int32_t code) {
  if (ctx.denial == 0) ctx.denial = code;
  return SQLITE_DENY;
}

bool IsReadOnlyPragma(std::string_view name) {
  for (const char* allowed : {"table_info", "table_xinfo", "index_list", "index_info",
                              "index_xinfo", "foreign_key_list"}) {
    if (platform::EqualsIgnoringAsciiCase(name, allowed)) return true;
  }
  return false;
}

// Runs while a statement is prepared, once for each action the statement would take; returning
// SQLITE_DENY makes the prepare fail, so nothing runs.
int Authorize(void* user, int action, const char* a3, const char* a4, const char* /*dbName*/,
              const char* /*trigger*/) {
  auto& ctx = *static_cast<RunContext*>(user);
  const std::string_view arg3 = Arg(a3);
  const std::string_view arg4 = Arg(a4);
  switch (action) {
    // The SELECT itself needs no right; each table it reads arrives separately as SQLITE_READ and
    // is checked there.
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ:
      if (IsSqliteTable(arg3)) return SQLITE_OK;  // the schema may be read
      return Need(ctx, arg3, kRightQuery, kNoQueryRight);
    case SQLITE_INSERT:
      if (IsSqliteTable(arg3)) return SQLITE_OK;  // part of a CREATE, checked on its own
      return Need(ctx, arg3, kRightAdd, kNoAddRight);
    case SQLITE_UPDATE:
      if (IsSqliteTable(arg3)) return SQLITE_OK;
      return Need(ctx, arg3, kRightModify, kNoModifyRight);
    case SQLITE_DELETE:
      if (IsSqliteTable(arg3)) return SQLITE_OK;
      return Need(ctx, arg3, kRightDelete, kNoDeleteRight);
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
      // A new table or view needs an acceptable name and the login-wide create right; there is no
      // table yet to hold rights on.
      if (!IsAcceptableName(arg3)) return Refuse(ctx, kNoCreateRight);
      return Need(ctx, {}, kRightCreate, kNoCreateRight);
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
      // arg3 is the index and arg4 its table: the index name must not be reserved, and the create
      // right is needed on the table.
      if (IsReservedName(arg3)) return Refuse(ctx, kNoCreateRight);
      return Need(ctx, arg4, kRightCreate, kNoCreateRight);
    case SQLITE_ALTER_TABLE:
      return Need(ctx, arg4, kRightCreate, kNoCreateRight);
    case SQLITE_DROP_TABLE:
      // The name is recorded before the rights check, whatever that check decides.
      ctx.outcome.droppedTables.emplace(arg3);
      return Need(ctx, arg3, kRightDelete, kNoDeleteRight);
    case SQLITE_DROP_VIEW:
      if (IsReservedName(arg3)) return Refuse(ctx, kNoCreateRight);
      ctx.outcome.droppedViews.emplace(arg3);
      return Need(ctx, {}, kRightCreate, kNoCreateRight);
    case SQLITE_ANALYZE:
      return Need(ctx, arg3, kRightModify, kNoModifyRight);
    case SQLITE_REINDEX:
      return Need(ctx, {}, kRightModify, kNoModifyRight);
    case SQLITE_PRAGMA:
      if (IsReadOnlyPragma(arg3) && !arg4.empty()) return SQLITE_OK;
      return Refuse(ctx, kNoModifyRight);
    case SQLITE_FUNCTION:
      // Every other SQL function may be called; load_extension alone is refused.
      if (platform::EqualsIgnoringAsciiCase(arg4, "load_extension")) return Refuse(ctx, kSqlError);
      return SQLITE_OK;
    // Triggers would later run with the server's own rights; temporary objects would be shared by
    // every login on the one connection; ATTACH reaches other files; a transaction cannot outlive
    // the request.
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
      return Refuse(ctx, kNoCreateRight);
    default:  // ATTACH, DETACH, TRANSACTION, SAVEPOINT, COPY and anything newer
      return Refuse(ctx, kSqlError);
  }
}

// Returning 1 interrupts the statement, so sqlite3_step stops with an error and RunClientSql fails
// with kSqlError once the deadline has passed.
int OnProgress(void* user) {
  const auto& ctx = *static_cast<RunContext*>(user);
  return std::chrono::steady_clock::now() > ctx.deadline ? 1 : 0;
}

// Collects the name of each table that has a row inserted, updated or deleted; the set drops
// duplicates.
void OnUpdate(void* user, int /*op*/, const char* /*db*/, const char* table,
              sqlite3_int64 /*rowid*/) {
  static_cast<RunContext*>(user)->outcome.changedTables.emplace(table);
}

// Installs the hooks for one statement and removes them on every path.
class HookScope {
 public:
  // The hooks are installed before the prepare, so the authorizer sees the statement as it is
  // compiled, not only while it runs.
  HookScope(SqliteDb& db, RunContext& ctx) : m_db(db) {
    m_db.SetAuthorizer(Authorize, &ctx);
    // The deadline is checked every 1000 virtual machine steps, not on each step.
    sqlite3_progress_handler(m_db.Handle(), 1000, OnProgress, &ctx);
    sqlite3_update_hook(m_db.Handle(), OnUpdate, &ctx);
  }
  ~HookScope() {
    m_db.ClearAuthorizer();
    sqlite3_progress_handler(m_db.Handle(), 0, nullptr, nullptr);
    sqlite3_update_hook(m_db.Handle(), nullptr, nullptr);
  }

 private:
  SqliteDb& m_db;
};

// Integers and floats become decimal text; text and blobs are copied as raw bytes; NULL stays a
// distinct null.
void AppendValue(ResultSet& result, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      result.AppendNull();
      return;
    case SQLITE_INTEGER:
      result.AppendValue(std::to_string(sqlite3_column_int64(stmt, column)));
      return;
    case SQLITE_FLOAT: {
      char text[32];
      // "%.15g" gives at most 15 significant digits, so 0.1 is sent as "0.1" and 1e20 as "1e+20".
      const int n = std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(stmt, column));
      result.AppendValue(std::string_view(text, static_cast<size_t>(n)));
      return;
    }
    default: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, column));
      result.AppendValue(bytes ? std::string_view(bytes, size) : std::string_view());
      return;
    }
  }
}

}  // namespace

// The deadline counts from the start of the call, so the prepare, the stepping and every row all
// share one time limit.
SqlOutcome RunClientSql(SqliteDb& db, std::string_view sql, const SqlAccess& access,
                        const SqlLimits& limits) {
  SqlOutcome outcome;
  RunContext ctx{access, 0, outcome,
                 std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeLimitMs)};
  HookScope hooks(db, ctx);
  // A recorded denial takes precedence over the failure code, so a refused prepare reports the
  // missing right instead of kSqlError; a message already set is kept, and any partial rows are
  // dropped.
  const auto fail = [&](int32_t code) {
    outcome.code = ctx.denial != 0 ? ctx.denial : code;
    if (outcome.message.empty()) outcome.message = db.LastError();
    outcome.result = ResultSet();
    return std::move(outcome);
  };

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &raw, &tail) !=
      SQLITE_OK) {
    // Finalizing a null statement does nothing, so this is harmless when the prepare gave none.
    sqlite3_finalize(raw);
    return fail(kSqlError);
  }
  SqliteStatement stmt(raw);
  // SQL holding only blanks or comments prepares successfully but yields no statement.
  if (raw == nullptr) {
    outcome.message = "no statement";
    return fail(kSqlError);
  }
  // Exactly one statement: whatever follows may be blanks, comments and semicolons only.
  const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
  sqlite3_stmt* next = nullptr;
  // Preparing the rest also goes through the authorizer, which may record a denial; the denial is
  // reset below so that a second statement is reported as kSqlError.
  const int nextRc =
      sqlite3_prepare_v2(db.Handle(), rest.data(), static_cast<int>(rest.size()), &next, nullptr);
  sqlite3_finalize(next);
  if (nextRc != SQLITE_OK || next != nullptr) {
    outcome.message = "one statement per request";
    ctx.denial = 0;
    return fail(kSqlError);
  }

  // The total is taken before stepping so that the difference afterwards counts only this
  // statement's changes.
  const int64_t totalBefore = sqlite3_total_changes64(db.Handle());
  const int columns = sqlite3_column_count(raw);
  outcome.hasRows = columns > 0;
  // A refusal here is returned directly, not through fail, so its code and message stand and
  // nothing has been stepped.
  if (outcome.hasRows && access.admitRows) {
    if (const int32_t refusal = access.admitRows(); refusal != 0) {
      outcome.code = refusal;
      outcome.message = "query limit reached";
      return outcome;
    }
  }
  outcome.result = ResultSet(columns);
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(kSqlError);
    for (int c = 0; c < columns; ++c) AppendValue(outcome.result, raw, c);
    // The size is checked after each whole row, so the result can pass the limit by at most that
    // one row before it fails.
    if (outcome.result.MemoryBytes() > limits.maxResultBytes) {
      outcome.message = "result too large";
      return fail(kSqlError);
    }
  }
  // Only records changed by this statement (DDL leaves sqlite3_changes() as it was).
  outcome.changes = outcome.hasRows
                        ? 0
                        : static_cast<int32_t>(sqlite3_total_changes64(db.Handle()) - totalBefore);
  return outcome;
}

}  // namespace dbserver
