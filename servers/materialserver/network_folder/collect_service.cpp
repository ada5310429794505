// Parameter checks, login and listing for the network folder page.
#include "servers/materialserver/network_folder/collect_service.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "platform/core/code_page.h"
#include "servers/materialserver/network_folder/listing_reply.h"
#include "servers/support/sqlite_db.h"

namespace materialserver {
namespace {

struct ParameterRule {
  const char* name;
  // The limit counts the raw ANSI bytes as received, before any conversion to UTF-8.
  size_t maxBytes;
};
constexpr ParameterRule kUserName{"Username", 64};
constexpr ParameterRule kPassword{"Password", 128};
constexpr ParameterRule kFolderName{"dirname", 256};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A-Z is folded; every other byte, including ANSI letters above 127, must match
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

CollectReply BadRequest(const std::string& message) {
  // The message is converted to ANSI with unmappable characters replaced; if conversion still
  // fails, the body is empty.
  return {400, platform::Utf8ToAnsi(message + "\r\n", platform::Unmappable::kReplace).value_or("")};
}

// Reads one optional parameter as UTF-8; sets `error` when it is repeated, too long or not text.
std::optional<std::string> TakeParameter(const std::multimap<std::string, std::string>& params,
                                         const ParameterRule& rule, std::string& error) {
  std::optional<std::string> value;
  // Every pair is scanned because the names differ only by case: "username" and "USERNAME"
  // together count as a repeat.
  for (const auto& [name, raw] : params) {
    if (!EqualsNoCase(name, rule.name)) continue;
    if (value) {
      error = std::string(rule.name) + " is given more than once";
      return std::nullopt;
    }
    // Length is checked on the raw bytes before decoding, so an oversized value is refused without
    // being converted.
    if (raw.size() > rule.maxBytes) {
      error =
          std::string(rule.name) + " is longer than " + std::to_string(rule.maxBytes) + " bytes";
      return std::nullopt;
    }
    const std::optional<std::string> utf8 = platform::AnsiToUtf8(raw);
    // A value that decodes but holds a NUL byte is refused as well.
    if (!utf8 || utf8->find('\0') != std::string::npos) {
      error = std::string(rule.name) + " is not text in the " + platform::AnsiCodePageName() +
              " code page";
      return std::nullopt;
    }
    value = *utf8;
  }
  return value;
}

std::string MinutesText(int64_t seconds) {
  // Rounds up to whole minutes: 1 to 60 seconds give "1 minute", and 61 gives "2 minutes".
  const int64_t minutes = (seconds + 59) / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

CollectService::CollectService(FavouritesStore& store, LoginSessions& sessions,
                               server_support::LoginThrottle& throttle, PasswordCheck check,
                               unsigned checksAtOnce)
    : m_store(store),
      m_sessions(sessions),
      m_throttle(throttle),
      m_check(std::move(check)),
      m_unknownUserForm(
          server_support::UnknownUserStoredForm(server_support::kDefaultKdfIterations)),
      m_checkSlots(checksAtOnce > 0 ? checksAtOnce
                                    : std::max(1u, std::thread::hardware_concurrency() / 2)) {}

std::optional<int64_t> CollectService::LogIn(const std::string& user, const std::string& password,
                                             const std::string& remoteAddress) {
  std::optional<FavouritesStore::StoredLogin> login;
  {
    // Only the lookup holds the mutex; the slow password check below runs without it, so listings
    // are not held up.
    const std::lock_guard lock(m_mutex);
    login = m_store.FindLogin(user);
  }
  bool matches = false;
  {
    m_checkSlots.acquire();
    // The deleter releases the slot when the block ends, even if m_check throws.
    const std::unique_ptr<std::counting_semaphore<>, void (*)(std::counting_semaphore<>*)> slot(
        &m_checkSlots, [](std::counting_semaphore<>* slots) { slots->release(); });
    // An unknown user is checked against m_unknownUserForm, so the work done is the same whether
    // or not the name exists.
    matches = m_check(password, login ? login->passwordHash : m_unknownUserForm);
  }
  if (!login || !matches) return std::nullopt;
  // Only a success is reported to the throttle; the attempt was already counted by Attempt in
  // Answer.
  m_throttle.Accepted(remoteAddress, user);
  return login->userId;
}

CollectReply CollectService::Answer(const std::multimap<std::string, std::string>& params,
                                    const std::string& remoteAddress, const std::string& host) {
  std::string error;
  const std::optional<std::string> user = TakeParameter(params, kUserName, error);
  // Parameters are read one at a time and reading stops at the first error, so the 400 reply names
  // only that one.
  const std::optional<std::string> password =
      error.empty() ? TakeParameter(params, kPassword, error) : std::nullopt;
  const std::optional<std::string> folder =
      error.empty() ? TakeParameter(params, kFolderName, error) : std::nullopt;
  if (!error.empty()) return BadRequest(error);
  if (!user || user->empty()) return BadRequest("Username is missing");
  // A dirname that is present but empty is an error; an absent one means the root.
  if (folder && folder->empty()) return BadRequest("dirname is empty");

  try {
    std::optional<int64_t> userId;
    if (password) {
      // The throttle is consulted before any password check. A positive wait, in seconds, turns
      // down the request whatever its password.
      if (const int64_t wait = m_throttle.Attempt(remoteAddress, *user); wait > 0) {
        return {429, FormatNoListing("too many failed logins from this address or for this user; "
                                     "try again in " +
                                     MinutesText(wait))};
      }
      userId = LogIn(*user, *password, remoteAddress);
      if (!userId) return {200, FormatNoListing("wrong user name or password")};
      // The session is tied to this address, so a later request without a password from the same
      // address is listed.
      m_sessions.Record(*userId, remoteAddress);
    }
    // From here the mutex is held through the session check and the listing, so one request at a
    // time uses the store.
    const std::lock_guard lock(m_mutex);
    if (!password) {
      userId = m_store.FindUser(*user);
      // Unknown users and users without a login from this address get the same reply, so the reply
      // does not tell which.
      if (!userId || !m_sessions.IsLoggedIn(*userId, remoteAddress))
        return {200, FormatNoListing("log in with the password first")};
    }
    const std::optional<std::vector<ListingEntry>> entries = m_store.List(*userId, folder);
    if (!entries) return {200, FormatNoListing("no such folder")};
    // The viewer answers a folder reply without a listing with "this folder is empty".
    if (folder && entries->empty()) return {200, FormatNoListing("the folder is empty")};
    const std::optional<std::string> reply = FormatListingReply(*entries, host);
    // The listing cannot be encoded in the ANSI code page, so a fixed message is sent instead.
    if (!reply) return {500, "the listing cannot be written in the ANSI code page\r\n"};
    return {200, *reply};
  } catch (const server_support::SqliteError& e) {
    // Database errors become a plain 500 reply; other exceptions pass on to the caller.
    return {500, "the favourites database failed\r\n"};
  }
}

}  // namespace materialserver
