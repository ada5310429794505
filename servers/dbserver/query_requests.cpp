/*
 * Serves the query and view requests of logged-in clients, using an SQLite database, a catalog of
 * tables and views, and the held queries in OpenQueries. Each handler reads its whole request body
 * first, then calls Admit, and only after that uses call.login. A bad body sets call.malformed,
 * and refusals go through call.Refuse. DoSql runs client SQL under the account's access and the
 * server's memory and query limits. A statement that yields rows is held until CloseQuery or
 * expiry, and ReadRecordDetail and the bulk fetches read it by handle and tag. The view requests
 * keep the database and the catalog's list of views in step.
 */
#include "servers/dbserver/query_requests.h"

#include <algorithm>

#include "servers/dbserver/login_table.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

constexpr int32_t kMaxSqlBytes = 10240;     // what the client sends at most
constexpr int32_t kMaxBulkFields = 256;     // the client's limit per bulk request
constexpr size_t kViewNameCapacity = 1020;  // the client's reply capacity less the length word
// Caps the SQL text that GetViewSql returns.
constexpr size_t kViewSqlCapacity = 11260;

}  // namespace

QueryRequests::QueryRequests(SqliteDb& db, Clock& clock, RandomSource& random,
                             AccountStore& accounts, CatalogStore& catalog, AccountAccess& access,
                             QueryLimits limits)
    : m_db(db),
      m_clock(clock),
      m_accounts(accounts),
      m_catalog(catalog),
      m_access(access),
      m_limits(std::move(limits)),
      m_queries(random) {}

void QueryRequests::DoSql(Call& call) {
  const int32_t bodyLink = call.in.I32();
  call.in.I32();  // always 0
  const int32_t sqlLength = call.in.I32();
  // A bad length marks the body malformed before Admit, since the rest of the body cannot be read.
  if (sqlLength < 0 || sqlLength > kMaxSqlBytes) {
    call.malformed = true;
    return;
  }
  const std::string_view sql = call.in.Bytes(static_cast<size_t>(sqlLength));
  if (!call.Admit()) return;
  // The link id in the body must match the call's own.
  if (bodyLink != call.link) return call.Refuse(kBadLinkId);
  const std::optional<UserAccount> account = m_accounts.FindById(call.login->userId);
  if (!account) return call.Refuse(kBadLinkId);

  const Access access = m_access.Of(*account);
  // The budget left for held results: with 100 MB allowed and 90 MB held, 10 MB remain, and
  // nothing remains once held memory reaches the limit.
  const size_t budgetLeft = m_limits.maxHeldResultBytes > m_queries.MemoryBytes()
                                ? m_limits.maxHeldResultBytes - m_queries.MemoryBytes()
                                : 0;
  SqlLimits limits = m_limits.sql;
  // When the remaining budget rather than the statement limit caps the result, a too-large result
  // is later reported as system concurrency full.
  const bool budgetBinds = budgetLeft < limits.maxResultBytes;
  limits.maxResultBytes = std::min(limits.maxResultBytes, budgetLeft);
  SqlAccess sqlAccess = AccountAccess::ForSql(access);
  // Given to RunClientSql as admitRows: an account with concurrentNum 2 and two held queries gets
  // the user code, and 0 means no per-user limit. maxOpenQueries is read on each call, so an
  // administrator's change applies at once.
  sqlAccess.admitRows = [&]() -> int32_t {
    if (account->concurrentNum > 0 &&
        m_queries.CountOfUser(account->userId) >= account->concurrentNum) {
      return kUserConcurrencyFull;
    }
    if (m_queries.Count() >= m_limits.maxOpenQueries() || budgetLeft == 0)
      return kSystemConcurrencyFull;
    return kOk;
  };

  SqlOutcome outcome = RunClientSql(m_db, sql, sqlAccess, limits);
  if (outcome.code != kOk) {
    call.note = outcome.message;
    const bool overBudget = budgetBinds && outcome.message == "result too large";
    return call.Refuse(overBudget ? kSystemConcurrencyFull : outcome.code);
  }
  // Dropped tables leave the catalog unless they are user tables; changed tables get the current
  // local time stamp.
  for (const std::string& table : outcome.droppedTables) {
    if (!m_catalog.IsUserTable(table)) m_catalog.ForgetTable(table);
  }
  for (const std::string& view : outcome.droppedViews) m_catalog.RemoveView(view);
  const std::string stamp = LocalStamp(m_clock.Now());
  for (const std::string& table : outcome.changedTables) m_catalog.TouchTable(table, stamp);

  // A statement without rows holds nothing: the reply carries its change count and a zero QueryId,
  // which CloseQuery accepts.
  if (!outcome.hasRows) {
    call.out.I32(outcome.changes).Record(QueryIdRecord{0, 0, 0});
    return;
  }
  const QueryIdRecord id =
      m_queries.Add(call.link, call.login->userId, m_clock.Now(), std::move(outcome.result));
  call.out.I32(id.recordCount).Record(id);
}

void QueryRequests::ReadRecordDetail(Call& call) {
  const int32_t handle = call.in.I32();
  const int32_t tag = call.in.I32();
  const int32_t record = call.in.I32();
  const int32_t field = call.in.I32();
  call.in.I32();  // reserved
  const int32_t capacity = call.in.I32();
  if (!call.Complete()) return;
  if (capacity < 8) return;  // no room even for a refusal: an empty body
  if (!call.Admit()) return;
  OpenQuery* query = m_queries.Find(call.link, handle, tag);
  if (query == nullptr) return call.Refuse(kBadQueryId);
  // lastUsed is refreshed before the range checks, so even a failed read keeps the query from
  // expiring.
  query->lastUsed = m_clock.Now();
  const ResultSet& result = *query->result;
  // The record must lie in 0..RowCount-1 and the field in -1..ColumnCount-1.
  if (record < 0 || record >= result.RowCount() || field < -1 || field >= result.ColumnCount()) {
    return call.Refuse(kFetchError);
  }
  // One field, or (field -1) all of them separated by tabs.
  const int32_t first = field < 0 ? 0 : field;
  const int32_t last = field < 0 ? result.ColumnCount() - 1 : field;
  std::string text;
  for (int32_t c = first; c <= last; ++c) {
    if (c > first) text.push_back('\t');
    text.append(result.Value(record, c));
  }
  // The code and length words take 8 bytes, so the text is cut to capacity minus 8: a capacity of
  // 20 leaves 12 bytes.
  text.resize(std::min(text.size(), static_cast<size_t>(capacity) - 8));
  call.out.I32(kOk).I32(static_cast<int32_t>(text.size())).Bytes(text);
}

void QueryRequests::CloseQuery(Call& call) {
  const int32_t handle = call.in.I32();
  call.in.I32();  // the record count travels along; the handle and tag name the query
  const int32_t tag = call.in.I32();
  if (!call.Admit()) return;
  if (handle == 0) return void(call.out.I32(kOk));  // a statement without records holds nothing
  // The handle, the tag and this link must all match; otherwise the query counts as unknown.
  if (!m_queries.Close(call.link, handle, tag)) return call.Refuse(kBadQueryId);
  call.out.I32(kOk);
}

void QueryRequests::BulkGetRecord(Call& call) { BulkGet(call, false); }
void QueryRequests::BulkGetRecordEx(Call& call) { BulkGet(call, true); }

void QueryRequests::BulkGet(Call& call, bool withMarks) {
  const int32_t handle = call.in.I32();
  call.in.I32();  // record count
  const int32_t tag = call.in.I32();
  const int32_t fieldCount = call.in.I32();
  BulkRequest request;
  request.recordStart = call.in.I32();
  request.recordNum = call.in.I32();
  request.capacity = call.in.I32();
  call.in.I32();  // reserved
  call.in.I32();  // reserved
  if (withMarks) {
    request.begin = call.in.Text(64);
    request.end = call.in.Text(64);
  }
  // The field count is checked before its list is read; at most 256 field numbers follow.
  if (fieldCount < 0 || fieldCount > kMaxBulkFields) {
    call.malformed = true;
    return;
  }
  for (int32_t i = 0; i < fieldCount; ++i) request.fields.push_back(call.in.I32());
  if (!call.Admit()) return;
  OpenQuery* query = m_queries.Find(call.link, handle, tag);
  if (query == nullptr) return call.Refuse(kBadQueryId);
  query->lastUsed = m_clock.Now();
  // The records do not change once held: build the reply without holding up other requests.
  const std::shared_ptr<const ResultSet> result = query->result;
  call.lock->unlock();
  std::string body = EncodeBulkReply(*result, request);
  call.lock->lock();
  call.out.Bytes(body);
}

void QueryRequests::GetTableHead(Call& call) {
  const std::string table = call.in.Text(kNameFieldSize);
  if (!call.Admit() || !call.RequireTable(table)) return;
  const std::optional<Library> library = m_catalog.FindLibraryByTable(table);
  TableHeadRecord head{};
  PutText(head.tableName, table);
  // Without a library entry, the alias, owner, times and language stay zeroed.
  if (library) {
    PutText(head.tableAliasName, library->alias);
    PutText(head.tableOwner, library->owner);
    PutText(head.createTime, library->created);
    PutText(head.modifyTime, library->modified);
    head.languadCode = library->language;
  }
  head.recNum = static_cast<int32_t>(m_catalog.RecordCount(table));
  head.fieldCount = static_cast<int32_t>(m_catalog.Columns(table).size());
  call.out.I32(kOk).Record(head);
}

void QueryRequests::CreateView(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  const int32_t sqlLength = call.in.I32();
  if (sqlLength < 0 || sqlLength > kMaxSqlBytes) {
    call.malformed = true;
    return;
  }
  const std::string_view sql = call.in.Bytes(static_cast<size_t>(sqlLength));
  if (!call.Admit()) return;
  const std::optional<UserAccount> account = m_accounts.FindById(call.login->userId);
  if (!account) return call.Refuse(kBadLinkId);
  // The name must be acceptable and not already taken in the catalog.
  if (!IsAcceptableName(name) || m_catalog.IsNameTaken(name)) return call.Refuse(kBadArgument);
  const Access access = m_access.Of(*account);
  const SqlAccess sqlAccess = AccountAccess::ForSql(access);
  // The client's text must be one SELECT: anything else fails to parse as the view's body, and
  // the authorizer checks the rest as for DoSQL.
  const SqlOutcome outcome =
      RunClientSql(m_db, "CREATE VIEW " + QuoteIdentifier(name) + " AS " + std::string(sql),
                   sqlAccess, m_limits.sql);
  if (outcome.code != kOk) {
    call.note = outcome.message;
    return call.Refuse(outcome.code);
  }
  // The catalog stores the client's SELECT text, not the wrapped CREATE VIEW statement.
  m_catalog.AddView(name, sql);
  call.out.I32(kOk);
}

void QueryRequests::DeleteView(Call& call) {
  const int32_t viewNo = call.in.I32();
  if (!call.Admit()) return;
  // Views are named by their number in the catalog's list.
  const std::optional<StoredView> view = m_catalog.ViewAt(viewNo);
  if (!view) return call.Refuse(kNotFound);
  // Drops the view in the database and then forgets it in the catalog, so both lists stay the
  // same.
  m_db.Exec(("DROP VIEW " + QuoteIdentifier(view->name)).c_str());
  m_catalog.RemoveView(view->name);
  call.out.I32(kOk);
}

void QueryRequests::GetViewCount(Call& call) {
  if (call.Admit()) call.out.I32(m_catalog.ViewCount());
}

void QueryRequests::GetViewName(Call& call) {
  const int32_t viewNo = call.in.I32();
  if (!call.Admit()) return;
  const std::optional<StoredView> view = m_catalog.ViewAt(viewNo);
  if (!view) return call.Refuse(kNotFound);
  // The name is cut to the client's reply capacity and sent as a length word followed by its
  // bytes.
  const std::string_view name = std::string_view(view->name).substr(0, kViewNameCapacity);
  call.out.I32(static_cast<int32_t>(name.size())).Bytes(name);
}

void QueryRequests::GetViewSql(Call& call) {
  const int32_t viewNo = call.in.I32();
  if (!call.Admit()) return;
  const std::optional<StoredView> view = m_catalog.ViewAt(viewNo);
  if (!view) return call.Refuse(kNotFound);
  const std::string_view sql = std::string_view(view->sql).substr(0, kViewSqlCapacity);
  call.out.I32(static_cast<int32_t>(sql.size())).Bytes(sql);
}

void QueryRequests::IsViewNameExist(Call& call) {
  const std::string name = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  // The answer is a single byte: 1 when the view exists and 0 otherwise.
  call.out.Bytes(m_catalog.ViewExists(name) ? std::string_view("\1", 1)
                                            : std::string_view("\0", 1));
}

}  // namespace dbserver
