// Users and rights: records sent whole and received from byte four, the right-type text and the
// list of logins with their limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tesslink/tesslink.h"
#include "tesslink/tests/scripted_server.h"

namespace {

using tesslink::test::Field;
using tesslink::test::Le32;
using tesslink::test::RandomLoopbackAddress;
using tesslink::test::ScriptedServer;

// The raw object bytes, including any padding, which the library must send or fill byte for byte.
template <typename Record>
std::string BytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class UserExportsTest : public ::testing::Test {
 protected:
  // The last request with its 12-byte header removed.
  std::string LastBody() const { return m_server.LastRequest().substr(12); }
  ScriptedServer m_server;
  // Used where a call has to fail to connect and return -1.
  const std::string m_nobody = RandomLoopbackAddress();
};

TEST_F(UserExportsTest, UserAddSendsTheWholeRecord) {
  UserInfo user{};
  user.UserID = 17;
  std::strcpy(user.UserName, "teacher");
  std::strcpy(user.UserIp, "10.1.0.0-10.1.255.255");
  // This byte sits inside SuperPsw after its first NUL. Only a copy of the whole record reproduces
  // it, not one that stops at a string end.
  user.SuperPsw[7] = 'z';
  m_server.SetReplyBody(Le32(1));
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserAdd(m_server.Host(), user), 1);
  // 12 header bytes plus the 1112-byte UserInfo.
  EXPECT_EQ(m_server.LastRequest().size(), 1124u);
  EXPECT_EQ(LastBody(), BytesOf(user));
}

TEST_F(UserExportsTest, LookupsFillFromByteFourAndZeroOnlyWhereAsked) {
  UserInfo info;
  std::memset(&info, 0xAA, sizeof info);
  // A failed lookup by name leaves the caller's record as it was, all 0xAA. The lookup by number
  // below clears it to zero before failing.
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(m_nobody.c_str(), "ann", &info), -1);
  EXPECT_EQ(BytesOf(info), std::string(sizeof info, '\xAA'));
  EXPECT_EQ(QRV_CLIENT_SYSTEM_UserInfoFromSn(m_nobody.c_str(), 2, &info), -1);
  EXPECT_EQ(BytesOf(info), std::string(sizeof info, '\0'));

  // The record follows the 4-byte result word in the reply, so UserID comes from reply byte 4 and
  // the name from byte 8.
  std::string record(1112, '\0');
  record.replace(0, 4, Le32(23));
  record.replace(4, 3, "ann");
  m_server.SetReplyBody(Le32(0) + record);
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromUserId(m_server.Host(), 23, &info), 0);
  EXPECT_EQ(info.UserID, 23);
  EXPECT_STREQ(info.UserName, "ann");

  UserRightInfo right;
  std::memset(&right, 0xAA, sizeof right);
  m_server.SetReplyBody(Le32(0) + Le32(5) + "read");
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(m_server.Host(), 23, 1, &right), 0);
  // The request body is the user number followed by the index.
  EXPECT_EQ(LastBody(), Le32(23) + Le32(1));
  EXPECT_STREQ(right.name, "read");
  // Byte 259 of name is zero after the call, even though the record was filled with 0xAA.
  EXPECT_EQ(right.name[259], '\0');

  DbsUserRecord dbs;
  m_server.SetReplyBody(Le32(0) + std::string(264, 'd'));
  EXPECT_EQ(QRV_CLIENT_SYSTEM_GetUserInfoFromDbs(m_server.Host(), "lib", 4, &dbs), 0);
  // The number is sent first, then the library name NUL-padded to 256 bytes. All 264 reply bytes
  // after the result word land in the record.
  EXPECT_EQ(LastBody(), Le32(4) + Field("lib", 256));
  EXPECT_EQ(BytesOf(dbs), std::string(264, 'd'));
}

TEST_F(UserExportsTest, RightTypeTextFollowsTheResultWord) {
  const struct {
    const char* name;
    std::string body;
    int32_t result;
    std::string text;
  } rows[] = {
      {"text", Le32(2) + Le32(5) + "admin", 2, "admin"},
      {"refused", Le32(-5006) + Le32(5) + "admin", -5006, ""},
      {"length beyond the body", Le32(0) + Le32(9) + "abc", 0, "abc"},
      {"negative length", Le32(0) + Le32(-1) + "abc", 0, ""},
      {"longer than the capacity", Le32(0) + Le32(11) + std::string(11, 'x'), -15,
       std::string(11, '#')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.SetReplyBody(row.body);
    std::string text(11, '#');
    // The buffer holds 11 '#' but the call is told 10. The over-capacity row returns -15 and keeps
    // every '#'. A length past the body takes only the 3 bytes that arrived. A negative length or
    // a refusing result word leaves an empty text.
    EXPECT_EQ(QRV_CLIENT_GetUserRightType(m_server.Host(), 9, text.data(), 10), row.result);
    EXPECT_EQ(std::string(text.c_str()), row.text);
  }
  m_server.SetReplyBody("");
  char kept[4] = "abc";
  // An empty reply returns 0 and leaves the caller's text untouched.
  EXPECT_EQ(QRV_CLIENT_GetUserRightType(m_server.Host(), 9, kept, 3), 0);
  EXPECT_STREQ(kept, "abc");

  const size_t before = m_server.ConnectionCount();
  // Link numbers of 0 or below return -1 before connecting, as the unchanged count shows.
  EXPECT_EQ(QRV_CLIENT_GetUserRightType(m_server.Host(), 0, kept, 3), -1);
  EXPECT_EQ(QRV_CLIENT_GetUserRightType(m_server.Host(), -3, kept, 3), -1);
  EXPECT_EQ(m_server.ConnectionCount(), before);
}

TEST_F(UserExportsTest, BulkUserInfoHonoursItsLimitOf1501) {
  std::vector<LinkUserInfo> records(1502);
  const size_t before = m_server.ConnectionCount();
  // Counts above 1501 or below 0 return 0 without connecting.
  EXPECT_EQ(QRV_CLIENT_BulkGetUserInfo(m_server.Host(), 1502, records.data()), 0);
  EXPECT_EQ(QRV_CLIENT_BulkGetUserInfo(m_server.Host(), -1, records.data()), 0);
  EXPECT_EQ(m_server.ConnectionCount(), before);

  // 1501 records fill the largest reply the request accepts.
  std::string body = Le32(1501);
  for (int i = 0; i < 1501; ++i) body += std::string(72, static_cast<char>('a' + i % 26));
  // The body is the count, 1501 records of 72 bytes, then NUL padding up to 1501 * 72 + 1024
  // bytes.
  body.resize(1501 * 72 + 1024, '\0');
  m_server.SetReplyBody(body);
  EXPECT_EQ(QRV_CLIENT_BulkGetUserInfo(m_server.Host(), 1501, records.data()), 1501);
  EXPECT_EQ(LastBody(), Le32(1501));
  // Record 1500 holds 'a' + 1500 % 26, that is 'a' + 18.
  EXPECT_EQ(records[1500].bytes[71], 'a' + 1500 % 26);
}

TEST_F(UserExportsTest, BulkUserInfoRefusesCountsItCannotHold) {
  std::vector<LinkUserInfo> records(2);
  std::memset(records.data(), 0xAA, 2 * sizeof(LinkUserInfo));
  const struct {
    const char* name;
    std::string body;
    int32_t count;
    int32_t result;
  } rows[] = {
      {"none asked, none sent", Le32(0), 0, 0},
      {"more than asked", Le32(3) + std::string(216, 'r'), 2, 0},
      {"fewer than announced", Le32(2) + std::string(100, 'r'), 2, 0},
      {"the server's code", Le32(-5006), 2, -5006},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.SetReplyBody(row.body);
    EXPECT_EQ(QRV_CLIENT_BulkGetUserInfo(m_server.Host(), row.count, records.data()), row.result);
    // In every row the first record keeps its 0xAA bytes. That includes 3 announced for 2 asked, 2
    // announced with only 100 of the 144 bytes needed, and the server's negative code.
    EXPECT_EQ(records[0].bytes[0], 0xAA);
  }
  m_server.SetReplyBody(Le32(1) + std::string(72, 'r'));
  // One record is announced and sent with room for two. Only the first record is filled, and the
  // second keeps 0xAA.
  EXPECT_EQ(QRV_CLIENT_BulkGetUserInfo(m_server.Host(), 2, records.data()), 1);
  EXPECT_EQ(records[0].bytes[71], 'r');
  EXPECT_EQ(records[1].bytes[0], 0xAA);
}

}  // namespace
