// The connection object's calls, each one or a few client-library requests.
#include "pelloq/connection.h"

#include <cstring>

#include "pelloq/host_text.h"
#include "pelloq/record_keys.h"
#include "pelloq/refusal_messages.h"

namespace pelloq {

// Every call that names a host stores it here, cut to 255 bytes by HostText, so calls without a
// host (Logout, GetLibInfo) use the host of the last such call, and an empty host before any.
void Connection::SetHost(std::string_view hostIp) { m_host = HostText(hostIp); }

int32_t Connection::Login(std::string_view hostIp, std::string_view userName,
                          std::string_view password, std::string_view visitorAddress) {
  // The host is kept before the login, so a later Logout goes to the same host.
  SetHost(hostIp);
  // A negative code is kept as the link number too, and Logout later passes it unchanged.
  m_linkNumber = m_client.Login(m_host, std::string(userName), std::string(password),
                                HostText(visitorAddress));
  return m_linkNumber;
}

void Connection::Logout() { m_client.Logout(m_host, m_linkNumber); }

// This uses its own host and leaves m_host and m_linkNumber untouched.
int32_t Connection::LogoutLink(std::string_view hostIp, int32_t linkId) {
  return m_client.Logout(HostText(hostIp), linkId);
}

// The kept language code picks the encoding; SetLanguage after a call changes only later calls.
std::string Connection::ErrorMessage(int32_t errorCode) const {
  return ErrorPageBytes(errorCode, m_languageCode);
}

std::string Connection::ErrorMessageE(int32_t errorCode) const {
  return ErrorMessageBytes(errorCode, m_languageCode);
}

int32_t Connection::GetLibCount(std::string_view hostIp) {
  SetHost(hostIp);
  return m_client.GetLibCount(m_host);
}

int32_t Connection::GetLibInfo(int32_t number) {
  return m_client.GetLibInfo(m_host, number, m_libInfo);
}

std::string Connection::GetLibInfoValue(std::string_view field) const {
  return LibInfoValue(m_libInfo, field);
}

std::string Connection::GetUserRight(std::string_view hostIp, std::string_view userName) {
  SetHost(hostIp);
  UserInfo user{};
  // An unknown user yields an empty list, and no rights request is sent.
  if (m_client.GetUserInfoFromUserName(m_host, std::string(userName), user) < 0) return {};
  // A negative or zero count skips the loop and gives an empty list.
  const int32_t count = m_client.GetUserRightCount(m_host, user.UserID);
  std::string rights;
  for (int32_t i = 0; i < count; ++i) {
    UserRightInfo right{};
    m_client.GetUserRightInfoFromSn(m_host, user.UserID, i, right);
    // strnlen bounds the name by its array, so a name that fills the array without a zero byte is
    // still cut there.
    const std::string_view name(right.name, strnlen(right.name, sizeof right.name));
    // Every name takes at least its space, so the limit also bounds the number of requests.
    if (rights.size() + name.size() + 1 > kMaxRightsLength) break;
    rights.append(name).push_back(' ');
  }
  return rights;
}

int32_t Connection::GetUserInfo(std::string_view hostIp, std::string_view userName) {
  SetHost(hostIp);
  // The account goes straight into the kept record that GetUserInfoValue reads.
  return m_client.GetUserInfoFromUserName(m_host, std::string(userName), m_userInfo);
}

std::string Connection::GetUserInfoValue(std::string_view field) const {
  return UserInfoValue(m_userInfo, field);
}

}  // namespace pelloq
