/*
 * Handles login-side requests: logging in and out, reporting logins and open queries, limits and
 * timeouts, the server log, and the server's stored name and password. Each handler first reads
 * all its fields from `call.in`, then calls `call.Admit()`, and only then replies through
 * `call.out` or `call.Refuse`. Logins live in `m_logins` and queries in `m_queries`; ending a
 * login always closes that login's queries as well. The limits and timeouts are loaded from
 * `m_store` at construction and written back together by SaveLimits whenever one of them changes.
 */
#include "servers/dbserver/login_requests.h"

#include <algorithm>

#include "servers/dbserver/address_list.h"
#include "servers/dbserver/call_gate.h"
#include "servers/dbserver/wire_codes.h"

namespace dbserver {
namespace {

// Why a correct password still cannot log in, or 0.
int32_t AccountRefusal(const UserAccount& account, int64_t now, std::string_view userIp) {
  // Checked in order: a stopped account, then the date window, then the address list; the first
  // one that fails decides the code.
  if (account.isStop != 0) return kUserStopped;
  const std::string today = LocalDate(now);
  // The dates are compared as text, and an empty start or end date leaves that side of the window
  // open.
  if ((!account.startDate.empty() && today < account.startDate) ||
      (!account.endDate.empty() && today > account.endDate)) {
    return kUserExpired;
  }
  // When the address check is on, an unparsable list or an unparsable client address refuses the
  // login just as a non-matching one does.
  if (account.isUserIp != 0) {
    const std::optional<AddressList> allowed = AddressList::Parse(account.userIp);
    const std::optional<uint32_t> address = ParseIpv4(userIp);
    if (!allowed || !address || !allowed->Contains(*address)) return kAddressRefused;
  }
  return kOk;
}

}  // namespace

// Missing settings fall back to 1000 logins, 1000 concurrent queries, 1200 s link timeout and 600
// s query timeout, with logging on.
LoginRequests::LoginRequests(SqliteDb& db, Clock& clock, RandomSource& random,
                             AccountStore& accounts, OpenQueries& queries, LoginSettings settings)
    : m_clock(clock),
      m_random(random),
      m_accounts(accounts),
      m_queries(queries),
      m_kdfIterations(settings.kdfIterations),
      m_checkPassword(std::move(settings.checkPassword)),
      m_throttle(clock, settings.throttle),
      m_unknownUserForm(
          UnknownUserStoredForm(m_kdfIterations > 0 ? m_kdfIterations : kDefaultKdfIterations)),
      m_logins(random),
      m_store(db),
      m_maxLinkNum(m_store.Int(setting::kMaxLinkNum, 1000)),
      m_maxConcurrentNum(m_store.Int(setting::kMaxConcurrentNum, 1000)),
      m_linkTimeout(m_store.Int(setting::kLinkTimeout, 1200)),
      m_queryTimeout(m_store.Int(setting::kQueryTimeout, 600)),
      m_log(settings.logFolder, m_store.Int(setting::kLogOn, 1) != 0) {}

void LoginRequests::EndLogin(int32_t linkId) {
  m_queries.CloseAllOf(linkId);
  m_logins.Close(linkId);
}

void LoginRequests::EndLoginsOf(int32_t userId) {
  // CloseAllOf returns the link ids it closed, and each of those links then has its queries
  // closed.
  for (const int32_t linkId : m_logins.CloseAllOf(userId)) m_queries.CloseAllOf(linkId);
}

void LoginRequests::ExpireIdle() {
  const int64_t now = m_clock.Now();
  const Sweep sweep{now, m_linkTimeout, m_queryTimeout};
  // A sweep with the same time and timeouts as the previous one is skipped, so repeated calls
  // within one clock tick cost nothing.
  if (m_lastSweep == sweep) return;
  m_lastSweep = sweep;
  // Expired logins take their queries with them before the query timeout is applied on its own.
  for (const int32_t linkId : m_logins.ExpireIdle(now, m_linkTimeout)) m_queries.CloseAllOf(linkId);
  m_queries.ExpireIdle(now, m_queryTimeout);
}

void LoginRequests::SaveLimits() {
  m_store.SetInt(setting::kMaxLinkNum, m_maxLinkNum);
  m_store.SetInt(setting::kMaxConcurrentNum, m_maxConcurrentNum);
  m_store.SetInt(setting::kLinkTimeout, m_linkTimeout);
  m_store.SetInt(setting::kQueryTimeout, m_queryTimeout);
}

void LoginRequests::LogIn(Call& call) {
  const std::string name = call.in.Text(16);
  const std::string password = call.in.Text(8);
  const std::string userIp = call.in.Text(16);
  // Stops here when the body was too short to hold all three fields.
  if (!call.Complete()) return;
  call.note = "user=" + name + " ip=" + userIp;
  if (!call.Admit()) return;
  // A web page logs in on behalf of its visitor, whose address it sends along: each visitor is
  // counted on its own, not the page's server as a whole.
  const std::string address = userIp + "@" + DottedAddress(call.peer);
  // The throttle key combines the sent address, the connecting peer and the name; any positive
  // answer refuses before the account is looked up or a password is checked.
  if (m_throttle.Attempt(address, name) > 0) {
    call.note += " (too many failed logins)";
    return call.Refuse(kLoginFailed);
  }
  std::optional<UserAccount> account = m_accounts.FindByName(name);

  // The key derivation is slow by design: let other requests run meanwhile, then check that the
  // account still holds the same password. An unknown user costs the same check, so the time of
  // the answer does not tell which users exist.
  const std::string storedHash = account ? account->passwordHash : m_unknownUserForm;
  // The lock must be held again before any shared state is touched; between unlock and lock, other
  // requests may change or delete the account.
  call.lock->unlock();
  const bool matches = m_checkPassword(password, storedHash);
  call.lock->lock();
  // An unknown user is refused only after the same check has run, so the answer takes as long as
  // it does for a real user.
  if (!account) return call.Refuse(kNoSuchUser);
  account = m_accounts.FindByName(name);
  // If the account was deleted or its password changed during the check, the earlier result no
  // longer applies and the login is refused.
  if (!account || account->passwordHash != storedHash) return call.Refuse(kNoSuchUser);
  if (!matches) return call.Refuse(kWrongPassword);
  // A correct password is reported to the throttle before the account checks below, so a stopped
  // or expired account still counts as a successful attempt.
  m_throttle.Accepted(address, name);

  const int64_t now = m_clock.Now();
  if (const int32_t refusal = AccountRefusal(*account, now, userIp); refusal != kOk) {
    return call.Refuse(refusal);
  }
  // The system-wide limit is checked first; a per-account linkNum of 0 or less means the account
  // has no limit of its own.
  if (m_logins.Count() >= m_maxLinkNum) return call.Refuse(kSystemLoginsFull);
  if (account->linkNum > 0 && m_logins.CountOf(account->userId) >= account->linkNum) {
    return call.Refuse(kUserLoginsFull);
  }
  Login login;
  login.userId = account->userId;
  login.userName = account->name;
  login.userIp = userIp;
  login.rightType = account->rightType;
  login.userType = account->userType;
  login.loginTime = now;
  login.lastActive = now;
  // The reply is the new link id returned by Open.
  call.out.I32(m_logins.Open(std::move(login)));
}

void LoginRequests::Logout(Call& call) {
  if (!call.Admit()) return;
  EndLogin(call.link);
  call.out.I32(kOk);
}

void LoginRequests::KickOutUser(Call& call) { Logout(call); }

void LoginRequests::IsLinkIdValid(Call& call) {
  if (!call.Admit()) return;
  // The length is given explicitly because "\0" read as a C string would be empty; the reply is
  // always exactly one byte.
  call.out.Bytes(m_logins.Find(call.link) != nullptr ? std::string_view("\1", 1)
                                                     : std::string_view("\0", 1));
}

void LoginRequests::GetUserInfo(Call& call) {
  if (!call.Admit()) return;
  LinkUserRecord record{};
  record.linkId = call.login->linkId;
  record.userId = call.login->userId;
  PutText(record.userName, call.login->userName);
  PutText(record.userIp, call.login->userIp);
  // Times are narrowed to 32 bits to fit the wire record.
  record.loginTime = static_cast<int32_t>(call.login->loginTime);
  record.lastActive = static_cast<int32_t>(call.login->lastActive);
  record.openQueries = m_queries.CountOfLink(call.login->linkId);
  record.requestCount = call.login->requestCount;
  record.rightType = call.login->rightType;
  record.userType = call.login->userType;
  call.out.I32(kOk).Record(record);
}

void LoginRequests::IsUserOnLine(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  // An unknown user id is refused instead of answering 0.
  if (!m_accounts.FindById(userId)) return call.Refuse(kNoSuchUser);
  call.out.I32(m_logins.CountOf(userId) > 0 ? 1 : 0);
}

void LoginRequests::GetUserCurLoginNum(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  if (!m_accounts.FindById(userId)) return call.Refuse(kNoSuchUser);
  call.out.I32(m_logins.CountOf(userId));
}

void LoginRequests::GetUserCurConcurrentNum(Call& call) {
  const int32_t userId = call.in.I32();
  if (!call.Admit()) return;
  if (!m_accounts.FindById(userId)) return call.Refuse(kNoSuchUser);
  call.out.I32(m_queries.CountOfUser(userId));
}

void LoginRequests::BulkGetUserInfo(Call& call) {
  const int32_t count = call.in.I32();
  if (!call.Admit()) return;
  // `count` caps the reply: with 5 requested and 3 logins, the reply is 3 followed by three
  // records; a count of 0 gives just 0.
  if (count < 0) return call.Refuse(kBadArgument);
  const std::vector<Login> logins = m_logins.All();
  const size_t n = std::min(logins.size(), static_cast<size_t>(count));
  call.out.I32(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const Login& login = logins[i];
    LinkUserRecord record{};
    record.linkId = login.linkId;
    record.userId = login.userId;
    PutText(record.userName, login.userName);
    PutText(record.userIp, login.userIp);
    record.loginTime = static_cast<int32_t>(login.loginTime);
    record.lastActive = static_cast<int32_t>(login.lastActive);
    record.openQueries = m_queries.CountOfLink(login.linkId);
    record.requestCount = login.requestCount;
    record.rightType = login.rightType;
    record.userType = login.userType;
    call.out.Record(record);
  }
}

void LoginRequests::GetUserRightType(Call& call) {
  if (!call.Admit()) return;
  const std::optional<UserAccount> account = m_accounts.FindById(call.login->userId);
  if (!account) return call.Refuse(kNoSuchUser);
  // The description is converted to GB2312 and sent with its byte length in front.
  const std::string text = ToGb2312(account->rightType == kRightTypeAll ? "全部权限" : "一般权限");
  call.out.I32(account->rightType).I32(static_cast<int32_t>(text.size())).Bytes(text);
}

void LoginRequests::SetTimeOut(Call& call) {
  const int32_t linkSeconds = call.in.I32();
  const int32_t querySeconds = call.in.I32();
  if (!call.Admit()) return;
  // Only an administrator may change timeouts; a refusal here carries code 0, as does a
  // non-positive value.
  if (call.login->userType != kUserAdministrator || linkSeconds <= 0 || querySeconds <= 0) {
    return call.Refuse(0);
  }
  // The new timeouts take effect at the next sweep in ExpireIdle, because the sweep key includes
  // them.
  m_linkTimeout = linkSeconds;
  m_queryTimeout = querySeconds;
  SaveLimits();
  call.out.Bytes("\1");
}

void LoginRequests::GetTimeOut(Call& call) {
  if (!call.Admit()) return;
  call.out.I32(kOk).I32(m_linkTimeout).I32(m_queryTimeout);
}

void LoginRequests::SetMaxLinkNum(Call& call) {
  const int32_t number = call.in.I32();
  if (!call.Admit()) return;
  if (number <= 0) return call.Refuse(0);
  // A lower limit closes no existing login; it only stops new logins in LogIn once the count
  // reaches it.
  m_maxLinkNum = number;
  SaveLimits();
  call.out.Bytes("\1");
}

void LoginRequests::GetMaxLinkNum(Call& call) {
  if (call.Admit()) call.out.I32(m_maxLinkNum);
}

void LoginRequests::GetCurLinkNum(Call& call) {
  if (call.Admit()) call.out.I32(m_logins.Count());
}

void LoginRequests::SetMaxConcurrentNum(Call& call) {
  const int32_t number = call.in.I32();
  if (!call.Admit()) return;
  if (number <= 0) return call.Refuse(0);
  m_maxConcurrentNum = number;
  SaveLimits();
  call.out.Bytes("\1");
}

void LoginRequests::GetMaxConcurrentNum(Call& call) {
  if (call.Admit()) call.out.I32(m_maxConcurrentNum);
}

void LoginRequests::SetServerPause(Call& call) {
  if (!call.Admit()) return;
  // Affects only the shared gate; the logins themselves are left as they are.
  call.gate->SetPaused(true);
  call.out.Bytes("\1");
}

void LoginRequests::SetServerResume(Call& call) {
  if (!call.Admit()) return;
  call.gate->SetPaused(false);
  call.out.Bytes("\1");
}

void LoginRequests::SetServerLogOn(Call& call) {
  if (!call.Admit()) return;
  // The in-memory switch and the stored setting change together, so the state survives a restart.
  m_log.SetOn(true);
  m_store.SetInt(setting::kLogOn, 1);
  call.out.Bytes("\1");
}

void LoginRequests::SetServerLogOff(Call& call) {
  if (!call.Admit()) return;
  m_log.SetOn(false);
  m_store.SetInt(setting::kLogOn, 0);
  call.out.Bytes("\1");
}

void LoginRequests::GetServerLogStatus(Call& call) {
  if (call.Admit())
    call.out.Bytes(m_log.IsOn() ? std::string_view("\1", 1) : std::string_view("\0", 1));
}

void LoginRequests::GetServerLogFileLineCount(Call& call) {
  const std::string fileName = call.in.Text(kNameFieldSize);
  if (!call.Admit()) return;
  const std::optional<int32_t> count = m_log.LineCount(fileName);
  if (!count) return call.Refuse(kNotFound);
  call.out.I32(*count);
}

void LoginRequests::GetServerLogFileLine(Call& call) {
  const std::string fileName = call.in.Text(kNameFieldSize);
  const int32_t lineNo = call.in.I32();
  if (!call.Admit()) return;
  // The client takes the whole body as the text; its capacity is 1024 bytes.
  const std::optional<std::string> line = m_log.Line(fileName, lineNo, 1024);
  if (line) call.out.Bytes(*line);
}

void LoginRequests::SetServerUsername(Call& call) {
  const std::string name = call.in.Text(20);
  call.in.Text(20);  // the password field, " " in this request
  if (!call.Admit()) return;
  // A single blank is treated as no name, because that is what the client sends in an unused
  // field.
  if (name.empty() || name == " ") return call.Refuse(kBadArgument);
  m_store.SetText(setting::kServerUsername, name);
  call.out.I32(kOk);
}

void LoginRequests::GetServerUsername(Call& call) {
  call.in.Text(20);
  call.in.Text(20);
  if (!call.Admit()) return;
  call.out.Text(m_store.Text(setting::kServerUsername), 128);
}

void LoginRequests::SetServerPassword(Call& call) {
  call.in.Text(20);  // the name field, " " in this request
  const std::string password = call.in.Text(20);
  if (!call.Admit()) return;
  if (password.empty() || password == " ") return call.Refuse(kBadArgument);
  // Only the hash is stored, made with the configured iteration count and the random source.
  m_store.SetText(setting::kServerPasswordHash, HashPassword(password, m_kdfIterations, m_random));
  call.out.I32(kOk);
}

void LoginRequests::GetServerPassword(Call& call) {
  call.in.Text(20);
  call.in.Text(20);
  if (!call.Admit()) return;
  // The reply is always 128 bytes of empty text, whatever password is stored.
  call.out.Text("", 128);  // stored hashed: never given out
}

}  // namespace dbserver
