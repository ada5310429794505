// The route table, the families behind it, and the log line of each request.
#include "servers/dbserver/server_core.h"

#include <tuple>

#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

using Rules = Preconditions;

// Preconditions of the routes, spelled as the table below uses them.
constexpr Rules kAnyone{};
// This is for routes whose requests carry no login: the sender's address must be a trusted peer,
// and `refusal` is the code a refused sender gets. Right stays 0.
constexpr Rules Trusted(int32_t refusal) { return {Sender::kTrustedPeer, false, 0, refusal}; }
// The link field must name a live login. `right` and `refusal` go on to RequireTable and
// RequireRight, as in LoggedIn(kRightQuery, kNoQueryRight). With the defaults, both stay 0.
constexpr Rules LoggedIn(int32_t right = 0, int32_t refusal = 0) {
  return {Sender::kLogin, false, right, refusal};
}
// Takes the rules by value and returns a changed copy, so it can wrap any other spelling.
// Running(LoggedIn(kRightAdd, kNoAddRight)) gives {kLogin, true, kRightAdd, kNoAddRight}, and
// kAnyone itself stays unchanged.
constexpr Rules Running(Rules rules) {
  rules.needsRunning = true;
  return rules;
}

// The request's method without its class.
template <typename Method>
struct MethodClass;
// Only a member pointer of the form void (Family::*)(Call&) has a definition. Any other handler
// type names the undefined primary template and fails to compile, so every routed request must
// take just a Call&. For example, &QueryRequests::DoSql gives Family = QueryRequests.
template <typename Family>
struct MethodClass<void (Family::*)(Call&)> {
  using Type = Family;
};

}  // namespace

// std::tie builds a tuple of references to the four families, and std::get<Family&> picks one by
// type. That compiles only while each family type appears once in the tuple, so a method of any
// other class, such as the gate or the access store, cannot be routed. Each Answer instance is a
// plain ServerCore member, so the route table can store it as a Handler.
template <auto kRequest>
void ServerCore::Answer(Call& call) {
  using Family = typename MethodClass<decltype(kRequest)>::Type;
  (std::get<Family&>(std::tie(m_logins, m_queries, m_tables, m_users)).*kRequest)(call);
}

// The families are built in the order they need each other's stores; the callbacks reach families
// built later, and run only while a request is answered.
ServerCore::ServerCore(const CoreSettings& settings, Clock& clock, RandomSource& random)
    : m_clock(clock),
      m_database(settings.databasePath, settings.seed, clock, random),
      m_tables(m_database.Db(), clock, [this] { return m_logins.ServerUsername(); }),
      m_users(m_database.Db(), m_tables.Catalog(), random, settings.seed.kdfIterations,
              [this](int32_t userId) { m_logins.EndLoginsOf(userId); }),
      m_access(m_database.Db(), m_users.Accounts(), m_tables.Catalog()),
      m_queries(m_database.Db(), clock, random, m_users.Accounts(), m_tables.Catalog(), m_access,
                {settings.sqlLimits, settings.maxHeldResultBytes,
                 [this] { return m_logins.MaxConcurrentNum(); }}),
      m_logins(m_database.Db(), clock, random, m_users.Accounts(), m_queries.Queries(),
               {settings.logFolder, settings.loginThrottle, settings.seed.kdfIterations,
                settings.checkPassword}),
      m_gate(settings.trustedPeers, clock, m_logins.Logins(), m_tables.Catalog(), m_access) {}

// Members are destroyed in reverse order of declaration, the gate first and the database last, so
// each family goes before the stores it was built on.
ServerCore::~ServerCore() = default;

// Takes the request mutex, so it waits while a request holds the lock rather than reading the
// accounts mid-change.
bool ServerCore::HasAccounts() {
  const std::lock_guard lock(m_mutex);
  return m_users.Accounts().Count() > 0;
}

// Finds the route, locks, expires idle logins and runs the route's handler on a Call. It then
// turns exceptions into a refusal or a malformed request, logs one line and returns the reply. The
// lock is held throughout, except where a handler drops it.
std::optional<std::string> ServerCore::Handle(int32_t code, int32_t link, std::string_view body,
                                              uint32_t peer) {
  // The route table is a constant, so the lookup needs no lock.
  const Route* entry = FindRoute(code);
  // An unknown code closes the connection with no reply, and because this returns before LogCall
  // it leaves no log line.
  if (entry == nullptr) return std::nullopt;
  // A unique_lock rather than a lock_guard, because the Call carries its address: a handler can
  // unlock around slow work and lock again. It unlocks itself when Handle returns.
  std::unique_lock<std::mutex> lock(m_mutex);
  // The route's shape, padding and rules are copied in so that the gate and Refuse can work from
  // the Call alone. The reply starts empty, with malformed false and no note. `lock` points at a
  // local that lives only as long as this call.
  Call call{code,  link,    peer,  entry->shape, entry->padding, WireReader(body), {},
            &lock, &m_gate, false, {},           entry->rules};
  try {
    // Runs before every handler, whatever the route's rules. It sits inside the try so that its
    // own errors are answered the same way as a handler's.
    m_logins.ExpireIdle();
    (this->*entry->handler)(call);
  } catch (const SqliteError& e) {
    // LogCall reaches the log through the login family, which is only touched under the lock, so
    // the lock is taken again if the handler threw while unlocked.
    if (!lock.owns_lock()) lock.lock();  // a handler may have been working unlocked
    // Whatever partial reply the handler wrote is cleared and replaced by kSqlError in the route's
    // shape, so the client still gets a well-formed answer.
    call.Refuse(kSqlError);
    // The error text goes only into the log line, after the result word.
    call.note = e.what();
  } catch (const std::exception& e) {
    // A SqliteError was matched by the clause above, so this clause gets only other exceptions.
    if (!lock.owns_lock()) lock.lock();
    call.note = e.what();
    call.malformed = true;  // out of memory and the like: drop this connection, keep serving
  }
  // Set by Complete() when the body was not read exactly, or by the catch above. Either way, any
  // reply written so far is dropped.
  if (call.malformed) {
    // A malformed request still gets a log line, and its result word comes from whatever reply the
    // handler had written before it stopped.
    LogCall(call, std::string(entry->name) + " (malformed, connection closed)");
    return std::nullopt;
  }
  // Logging happens while the lock is held, so log lines appear in the order requests finished.
  LogCall(call, entry->name);
  // Moving out of the Call is fine: the Call is destroyed at return, and the lock is released
  // after the body has been moved.
  return std::move(call.out.Body());
}

// Builds one line of local time, sender address, route name, link field, result word and note,
// shaped like "<time> <address> DoSQL link=7 result=0 <note>".
void ServerCore::LogCall(const Call& call, std::string_view name) {
  // The log lives in the login family.
  ServerLog& log = m_logins.Log();
  // Returning early skips building the line; Write would drop it anyway while the log is off.
  if (!log.IsOn()) return;
  const std::string& body = call.out.Body();
  std::string result = "-";
  // A reply of at least 4 bytes has its first four bytes read as an int32. This covers kWord
  // refusals, and kText128 refusals, whose 128 zeros read as 0. A 1-byte reply is a kFlag byte.
  // Anything else, such as the empty kEmpty refusal, logs as "-".
  if (body.size() >= 4) {
    WireReader word(body);
    result = std::to_string(word.I32());
  } else if (body.size() == 1) {
    // The cast goes through unsigned char so that a flag byte of 0x80 or more logs as 128 to 255,
    // not as a negative number.
    result = std::to_string(static_cast<unsigned char>(body[0]));
  }
  std::string line = LocalDateTime(m_clock.Now()) + " " + DottedAddress(call.peer) + " " +
                     std::string(name) + " link=" + std::to_string(call.link) + " result=" + result;
  // The note is joined by a blank and can hold an exception's text. Write turns any line breaks in
  // it into blanks, so each request stays on one line.
  if (!call.note.empty()) line += " " + call.note;
  log.Write(line);
}

// Every request the server answers, with the shape of its refusal and its preconditions.
const ServerCore::Route* ServerCore::FindRoute(int32_t code) {
  // One request a line.
  // clang-format off
  static constexpr Route kRoutes[] = {
      {RequestCode::kSetTimeOut, "SetTimeOut", &ServerCore::Answer<&LoginRequests::SetTimeOut>, Shape::kFlag, 0, LoggedIn()},
      {RequestCode::kGetTimeOut, "GetTimeOut", &ServerCore::Answer<&LoginRequests::GetTimeOut>, Shape::kWord, 8, kAnyone},
      {RequestCode::kSetMaxLinkNum, "SetMaxLinkNum", &ServerCore::Answer<&LoginRequests::SetMaxLinkNum>, Shape::kFlag, 0, Trusted(0)},
      {RequestCode::kGetMaxLinkNum, "GetMaxLinkNum", &ServerCore::Answer<&LoginRequests::GetMaxLinkNum>, Shape::kWord, 0, kAnyone},
      {RequestCode::kGetCurLinkNum, "GetCurLinkNum", &ServerCore::Answer<&LoginRequests::GetCurLinkNum>, Shape::kWord, 0, kAnyone},
      {RequestCode::kSetMaxConcurrentNum, "SetMaxConcurrentNum", &ServerCore::Answer<&LoginRequests::SetMaxConcurrentNum>, Shape::kFlag, 0, Trusted(0)},
      {RequestCode::kGetMaxConcurrentNum, "GetMaxConcurrentNum", &ServerCore::Answer<&LoginRequests::GetMaxConcurrentNum>, Shape::kWord, 0, kAnyone},
      {RequestCode::kSetServerPause, "SetServerPause", &ServerCore::Answer<&LoginRequests::SetServerPause>, Shape::kFlag, 0, Trusted(0)},
      {RequestCode::kSetServerResume, "SetServerResume", &ServerCore::Answer<&LoginRequests::SetServerResume>, Shape::kFlag, 0, Trusted(0)},
      {RequestCode::kSetServerLogOn, "SetServerLogOn", &ServerCore::Answer<&LoginRequests::SetServerLogOn>, Shape::kFlag, 0, Trusted(0)},
      {RequestCode::kSetServerLogOff, "SetServerLogOff", &ServerCore::Answer<&LoginRequests::SetServerLogOff>, Shape::kFlag, 0, Trusted(0)},
      {RequestCode::kGetServerLogStatus, "GetServerLogStatus", &ServerCore::Answer<&LoginRequests::GetServerLogStatus>, Shape::kFlag, 0, kAnyone},
      {RequestCode::kSetServerPassword, "SetServerPassword", &ServerCore::Answer<&LoginRequests::SetServerPassword>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kGetServerPassword, "GetServerPassword", &ServerCore::Answer<&LoginRequests::GetServerPassword>, Shape::kText128, 0, Trusted(kNoQueryRight)},
      {RequestCode::kSetServerUsername, "SetServerUsername", &ServerCore::Answer<&LoginRequests::SetServerUsername>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kGetServerUsername, "GetServerUsername", &ServerCore::Answer<&LoginRequests::GetServerUsername>, Shape::kText128, 0, Trusted(kNoQueryRight)},
      {RequestCode::kGetServerLogFileLineCount, "GetServerLogFileLineCount", &ServerCore::Answer<&LoginRequests::GetServerLogFileLineCount>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kGetServerLogFileLine, "GetServerLogFileLine", &ServerCore::Answer<&LoginRequests::GetServerLogFileLine>, Shape::kEmpty, 0, Trusted(kNoQueryRight)},
      {RequestCode::kIsLinkIdValid, "IsLinkIdValid", &ServerCore::Answer<&LoginRequests::IsLinkIdValid>, Shape::kFlag, 0, kAnyone},
      {RequestCode::kLogin, "Login", &ServerCore::Answer<&LoginRequests::LogIn>, Shape::kWord, 0, Running(kAnyone)},
      {RequestCode::kLogout, "Logout", &ServerCore::Answer<&LoginRequests::Logout>, Shape::kWord, 0, LoggedIn()},
      {RequestCode::kDoSql, "DoSQL", &ServerCore::Answer<&QueryRequests::DoSql>, Shape::kWord, 12, Running(LoggedIn())},
      {RequestCode::kReadRecordDetail, "ReadRecordDetail", &ServerCore::Answer<&QueryRequests::ReadRecordDetail>, Shape::kWord, 4, Running(LoggedIn())},
      {RequestCode::kGetUserInfo, "GetUserInfo", &ServerCore::Answer<&LoginRequests::GetUserInfo>, Shape::kWord, 72, LoggedIn()},
      {RequestCode::kKickOutUser, "KickOutUser", &ServerCore::Answer<&LoginRequests::KickOutUser>, Shape::kWord, 0, LoggedIn()},
      {RequestCode::kGetUserCurLoginNum, "GetUserCurLoginNum", &ServerCore::Answer<&LoginRequests::GetUserCurLoginNum>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kGetUserCurConcurrentNum, "GetUserCurConcurrentNum", &ServerCore::Answer<&LoginRequests::GetUserCurConcurrentNum>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kCloseQuery, "CloseQuery", &ServerCore::Answer<&QueryRequests::CloseQuery>, Shape::kWord, 0, LoggedIn()},
      {RequestCode::kGetLibCount, "GetLibCount", &ServerCore::Answer<&TableRequests::GetLibCount>, Shape::kWord, 0, kAnyone},
      {RequestCode::kGetLibInfo, "GetLibInfo", &ServerCore::Answer<&TableRequests::GetLibInfo>, Shape::kWord, 952, kAnyone},
      {RequestCode::kGetLibFields, "GetLibFields", &ServerCore::Answer<&TableRequests::GetLibFields>, Shape::kWord, 0, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kAppendDatabase, "AppendDatabase", &ServerCore::Answer<&TableRequests::AppendDatabase>, Shape::kWord, 0, Running(LoggedIn(kRightAdd, kNoAddRight))},
      {RequestCode::kPackDatabase, "PackDatabase", &ServerCore::Answer<&TableRequests::PackDatabase>, Shape::kWord, 0, Running(LoggedIn(kRightModify, kNoModifyRight))},
      {RequestCode::kCreateDatabase, "CreateDatabase", &ServerCore::Answer<&TableRequests::CreateDatabase>, Shape::kWord, 0, Running(LoggedIn(kRightCreate, kNoCreateRight))},
      {RequestCode::kAddNewRecord, "AddNewRecord", &ServerCore::Answer<&TableRequests::AddNewRecord>, Shape::kWord, 0, Running(LoggedIn(kRightAdd, kNoAddRight))},
      {RequestCode::kReIndexDatabase, "ReIndexDatabase", &ServerCore::Answer<&TableRequests::ReIndexDatabase>, Shape::kWord, 0, Running(LoggedIn(kRightModify, kNoModifyRight))},
      {RequestCode::kDeleteRecord, "DeleteRecord", &ServerCore::Answer<&TableRequests::DeleteRecord>, Shape::kWord, 0, Running(LoggedIn(kRightDelete, kNoDeleteRight))},
      {RequestCode::kGetTableHead, "GetTableHead", &ServerCore::Answer<&QueryRequests::GetTableHead>, Shape::kWord, 436, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kGetTableFieldInfo, "GetTableFieldInfo", &ServerCore::Answer<&TableRequests::GetTableFieldInfo>, Shape::kWord, 4, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kGetTableFieldCount, "GetTableFieldCount", &ServerCore::Answer<&TableRequests::GetTableFieldCount>, Shape::kWord, 0, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kGetTableFieldColHandle, "GetTableFieldColHandle", &ServerCore::Answer<&TableRequests::GetTableFieldColHandle>, Shape::kWord, 0, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kGetTableSize, "GetTableSize", &ServerCore::Answer<&TableRequests::GetTableSize>, Shape::kWord, 0, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kGetTablePath, "GetTablePath", &ServerCore::Answer<&TableRequests::GetTablePath>, Shape::kWord, kNameFieldSize, LoggedIn(kRightQuery, kNoQueryRight)},
      {RequestCode::kDropTable, "DropTable", &ServerCore::Answer<&TableRequests::DropTable>, Shape::kWord, 0, Running(LoggedIn(kRightDelete, kNoDeleteRight))},
      {RequestCode::kOpimizeIndex, "OpimizeIndex", &ServerCore::Answer<&TableRequests::OpimizeIndex>, Shape::kWord, 0, Running(LoggedIn(kRightModify, kNoModifyRight))},
      {RequestCode::kSetFieldData, "SetFieldData", &ServerCore::Answer<&TableRequests::SetFieldData>, Shape::kWord, 0, Running(Trusted(kNoModifyRight))},
      {RequestCode::kCreateView, "CreateView", &ServerCore::Answer<&QueryRequests::CreateView>, Shape::kWord, 0, Running(LoggedIn())},
      {RequestCode::kOpenTable, "OpenTable", &ServerCore::Answer<&TableRequests::OpenTable>, Shape::kWord, 0, kAnyone},
      {RequestCode::kCloseTable, "CloseTable", &ServerCore::Answer<&TableRequests::CloseTable>, Shape::kWord, 0, kAnyone},
      {RequestCode::kImportTable, "ImportTable", &ServerCore::Answer<&TableRequests::ImportTable>, Shape::kWord, 0, Trusted(kNoCreateRight)},
      {RequestCode::kAppendStart, "AppendStart", &ServerCore::Answer<&TableRequests::AppendStart>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kAppendEnd, "AppendEnd", &ServerCore::Answer<&TableRequests::AppendEnd>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kIndexOnCol, "IndexOnCol", &ServerCore::Answer<&TableRequests::IndexOnCol>, Shape::kWord, 0, Trusted(kNoCreateRight)},
      {RequestCode::kBulkGetRecord, "BulkGetRecord", &ServerCore::Answer<&QueryRequests::BulkGetRecord>, Shape::kWord, 4, Running(LoggedIn())},
      {RequestCode::kIsUserOnLine, "IsUserOnLine", &ServerCore::Answer<&LoginRequests::IsUserOnLine>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kBulkGetRecordEx, "BulkGetRecordEx", &ServerCore::Answer<&QueryRequests::BulkGetRecordEx>, Shape::kWord, 4, Running(LoggedIn())},
      {RequestCode::kGetViewCount, "GetViewCount", &ServerCore::Answer<&QueryRequests::GetViewCount>, Shape::kWord, 0, kAnyone},
      {RequestCode::kGetViewName, "GetViewName", &ServerCore::Answer<&QueryRequests::GetViewName>, Shape::kWord, 0, kAnyone},
      {RequestCode::kGetViewSql, "GetViewSql", &ServerCore::Answer<&QueryRequests::GetViewSql>, Shape::kWord, 0, kAnyone},
      {RequestCode::kDeleteView, "DeleteView", &ServerCore::Answer<&QueryRequests::DeleteView>, Shape::kWord, 0, Trusted(kNoDeleteRight)},
      {RequestCode::kGetTableHandle, "GetTableHandle", &ServerCore::Answer<&TableRequests::GetTableHandle>, Shape::kWord, 0, kAnyone},
      {RequestCode::kIsViewNameExist, "IsViewNameExist", &ServerCore::Answer<&QueryRequests::IsViewNameExist>, Shape::kFlag, 0, kAnyone},
      {RequestCode::kBulkGetUserInfo, "BulkGetUserInfo", &ServerCore::Answer<&LoginRequests::BulkGetUserInfo>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kGetUserRightType, "GetUserRightType", &ServerCore::Answer<&LoginRequests::GetUserRightType>, Shape::kWord, 4, LoggedIn()},
      {RequestCode::kReIndexDatabaseAtRecId, "ReIndexDatabaseAtRecId", &ServerCore::Answer<&TableRequests::ReIndexDatabaseAtRecId>, Shape::kWord, 0, Running(LoggedIn(kRightModify, kNoModifyRight))},
      {RequestCode::kEnableTableActive, "EnableTableActive", &ServerCore::Answer<&TableRequests::EnableTableActive>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kEnableTableDeActive, "EnableTableDeActive", &ServerCore::Answer<&TableRequests::EnableTableDeActive>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kSystemUserAdd, "SYSTEM_UserAdd", &ServerCore::Answer<&UserRequests::UserAdd>, Shape::kWord, 0, Trusted(kNoAddRight)},
      {RequestCode::kSystemUserEdit, "SYSTEM_UserEdit", &ServerCore::Answer<&UserRequests::UserEdit>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kSystemUserDelete, "SYSTEM_UserDelete", &ServerCore::Answer<&UserRequests::UserDelete>, Shape::kWord, 0, Trusted(kNoDeleteRight)},
      {RequestCode::kSystemGetUserInfoFromUserName, "SYSTEM_GetUserInfoFromUserName", &ServerCore::Answer<&UserRequests::GetUserInfoFromUserName>, Shape::kWord, 1112, Trusted(kNoQueryRight)},
      {RequestCode::kSystemGetUserInfoFromUserId, "SYSTEM_GetUserInfoFromUserId", &ServerCore::Answer<&UserRequests::GetUserInfoFromUserId>, Shape::kWord, 1112, Trusted(kNoQueryRight)},
      {RequestCode::kSystemSetUserStop, "SYSTEM_SetUserStop", &ServerCore::Answer<&UserRequests::SetUserStop>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kSystemSetUserResume, "SYSTEM_SetUserResume", &ServerCore::Answer<&UserRequests::SetUserResume>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kSystemGetUserCount, "SYSTEM_GetUserCount", &ServerCore::Answer<&UserRequests::GetUserCount>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kSystemUserInfoFromSn, "SYSTEM_UserInfoFromSn", &ServerCore::Answer<&UserRequests::UserInfoFromSn>, Shape::kWord, 1112, Trusted(kNoQueryRight)},
      {RequestCode::kSystemIsUserIdUnique, "SYSTEM_IsUserIdUnique", &ServerCore::Answer<&UserRequests::IsUserIdUnique>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kSystemIsUserNameUnique, "SYSTEM_IsUserNameUnique", &ServerCore::Answer<&UserRequests::IsUserNameUnique>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kSystemSetUserRight, "SYSTEM_SetUserRight", &ServerCore::Answer<&UserRequests::SetUserRight>, Shape::kWord, 0, Trusted(kNoModifyRight)},
      {RequestCode::kSystemGetUserRightCount, "SYSTEM_GetUserRightCount", &ServerCore::Answer<&UserRequests::GetUserRightCount>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kSystemGetUserRightInfoFromSn, "SYSTEM_GetUserRightInfoFromSn", &ServerCore::Answer<&UserRequests::GetUserRightInfoFromSn>, Shape::kWord, 264, Trusted(kNoQueryRight)},
      {RequestCode::kSystemGetUserCountFromDbs, "SYSTEM_GetUserCountFromDbs", &ServerCore::Answer<&UserRequests::GetUserCountFromDbs>, Shape::kWord, 0, Trusted(kNoQueryRight)},
      {RequestCode::kSystemGetUserInfoFromDbs, "SYSTEM_GetUserInfoFromDbs", &ServerCore::Answer<&UserRequests::GetUserInfoFromDbs>, Shape::kWord, 264, Trusted(kNoQueryRight)},
      {RequestCode::kSystemDeleteAllUserRights, "SYSTEM_DeleteAllUserRights", &ServerCore::Answer<&UserRequests::DeleteAllUserRights>, Shape::kWord, 0, Trusted(kNoDeleteRight)},
      {RequestCode::kSystemGetRecCountFromDbs, "SYSTEM_GetRecCountFromDbs", &ServerCore::Answer<&UserRequests::GetRecCountFromDbs>, Shape::kWord, 0, Trusted(kNoQueryRight)},
  };
  // clang-format on

  for (const Route& route : kRoutes) {
    // A linear search where the first match wins, so a code listed twice would only ever reach its
    // first entry. For example, GetLibInfo (kWord, padding 952) is refused with a 956-byte body:
    // the code, then 952 zeros.
    if (static_cast<int32_t>(route.code) == code) return &route;
  }
  // With no route, Handle closes the connection without a reply.
  return nullptr;
}

}  // namespace dbserver
