// The answer of "/qumax/collect/GetPkg.asp": a login with the root listing, or one folder's
// listing for a user logged in from the same address. Parameters arrive already percent-decoded
// as bytes in the ANSI code page; nothing here knows HTTP.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>

#include "servers/materialserver/network_folder/favourites_store.h"
#include "servers/materialserver/network_folder/login_sessions.h"
#include "servers/support/login_throttle.h"
#include "servers/support/password_hash.h"

namespace materialserver {

inline constexpr std::string_view kCollectPath = "/qumax/collect/GetPkg.asp";

struct CollectReply {
  int status = 200;
  std::string body;  // ANSI code page
};

// Checks a password against a stored form (server_support::VerifyPassword; tests count the calls).
using PasswordCheck = std::function<bool(std::string_view password, std::string_view stored)>;

class CollectService {
 public:
  // At most `checksAtOnce` password checks run at once (0: half the processors, at least one), so
  // logins under way leave processors to the listings.
  CollectService(FavouritesStore& store, LoginSessions& sessions,
                 server_support::LoginThrottle& throttle,
                 PasswordCheck check = server_support::VerifyPassword, unsigned checksAtOnce = 0);

  // params: decoded query parameters (names compare without case, as the page's host did).
  // remoteAddress: the client's address. host: where the client reached us ("127.0.0.1:8080"),
  // used for the locations of materials this server keeps.
  //   Username + Password [+ dirname]: log in; the root (or that folder) is listed.
  //   Username [+ dirname]: listed only after a login from remoteAddress within the hour.
  // A wrong password, a missing login, an unknown or empty folder gives status 200 without "#body";
  // missing, repeated, oversized or undecodable parameters give status 400. A login from an
  // address or for a user with too many failed logins lately gets status 429 without "#body",
  // whatever its password.
  CollectReply Answer(const std::multimap<std::string, std::string>& params,
                      const std::string& remoteAddress, const std::string& host);

 private:
  // The user's id when `password` is right; counts the attempt with the throttle. Unknown users
  // are checked against a stand-in form of the same cost, and no lock is held while checking.
  std::optional<int64_t> LogIn(const std::string& user, const std::string& password,
                               const std::string& remoteAddress);

  FavouritesStore& m_store;
  LoginSessions& m_sessions;
  server_support::LoginThrottle& m_throttle;
  const PasswordCheck m_check;
  const std::string m_unknownUserForm;
  std::counting_semaphore<> m_checkSlots;
  std::mutex m_mutex;  // one request at a time reaches the database
};

}  // namespace materialserver
