// Running one SQL statement sent by a client. Running it is the job; what it may touch is decided
// before and while it runs by SQLite's authorizer: every table read or written needs the login's
// right on that table, the server's own tables are out of reach, and statements that would reach
// outside the database or outlive the request (ATTACH, transactions, triggers, temporary objects,
// most PRAGMAs) are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "servers/dbserver/result_set.h"
#include "servers/dbserver/support_names.h"

namespace dbserver {

// What the login may do: its RightBit mask on a table (an empty name asks for the rights that do
// not depend on a table), and whether a table is active.
struct SqlAccess {
  std::function<int32_t(std::string_view table)> rightsOn;
  std::function<bool(std::string_view table)> isActive;
  // Asked before a statement that returns records runs: 0, or the ResultCode refusing it.
  std::function<int32_t()> admitRows;
};

struct SqlLimits {
  int64_t timeLimitMs = 5000;         // a statement running longer is interrupted
  size_t maxResultBytes = 32u << 20;  // a result growing past this fails
};

struct SqlOutcome {
  int32_t code = 0;      // 0, or the ResultCode that refused or failed the statement
  bool hasRows = false;  // the statement returns records (held in `result`)
  ResultSet result;
  int32_t changes = 0;                  // records changed by a statement without rows
  std::set<std::string> changedTables;  // tables whose records changed
  std::set<std::string> droppedTables;
  std::set<std::string> droppedViews;
  std::string message;  // SQLite's message on failure, for the log
};

// Runs `sql`, which must hold exactly one statement. Nothing runs when a right is missing.
SqlOutcome RunClientSql(SqliteDb& db, std::string_view sql, const SqlAccess& access,
                        const SqlLimits& limits);

}  // namespace dbserver
