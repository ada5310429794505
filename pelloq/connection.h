// The rules of the connection object, without COM: logins, error messages, library and user
// information. Texts in and out are narrow bytes in the ANSI code page; the COM object narrows
// and widens around these calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pelloq/language.h"
#include "pelloq/tesslink_calls.h"

namespace pelloq {

// The rights list holds at most this many bytes.
inline constexpr size_t kMaxRightsLength = 10240;

class Connection {
 public:
  explicit Connection(TesslinkCalls& client) : m_client(client) {}

  // Logs in on behalf of the visitor at `visitorAddress`; keeps and returns the link number or
  // the server's negative code.
  int32_t Login(std::string_view hostIp, std::string_view userName, std::string_view password,
                std::string_view visitorAddress);
  // Logs the kept link number out; the result is dropped and the link number kept.
  void Logout();
  // Logs out the login `linkId` on `hostIp`, which an earlier object made (a page keeps the
  // number between requests); returns the server's result. The object's own state is unchanged.
  int32_t LogoutLink(std::string_view hostIp, int32_t linkId);

  // The HTML error page, and the message alone, in GB2312 (Big5 with language code 2).
  std::string ErrorMessage(int32_t errorCode) const;
  std::string ErrorMessageE(int32_t errorCode) const;
  void SetLanguage(int32_t languageCode) { m_languageCode = languageCode; }

  int32_t GetLibCount(std::string_view hostIp);
  // Reads library `number` into the kept library record, from the host of an earlier call.
  int32_t GetLibInfo(int32_t number);
  std::string GetLibInfoValue(std::string_view field) const;

  // The names of the user's rights, each followed by one space; empty when the user is unknown.
  std::string GetUserRight(std::string_view hostIp, std::string_view userName);
  // Reads the user's account into the kept user record.
  int32_t GetUserInfo(std::string_view hostIp, std::string_view userName);
  std::string GetUserInfoValue(std::string_view field) const;

 private:
  void SetHost(std::string_view hostIp);

  TesslinkCalls& m_client;
  std::string m_host;
  int32_t m_linkNumber = -1;
  int32_t m_languageCode = kDefaultLanguage;
  // Records start all zeros, so keys read before any fetch give empty texts and zeros.
  LibInfo m_libInfo{};
  UserInfo m_userInfo{};
};

}  // namespace pelloq
