// Logins and server administration: credential and account fields, flag widths, outputs that
// are zeroed first or left untouched, and replies passed on whatever their content.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tesslink/tesslink.h"
#include "tesslink/tests/scripted_server.h"

namespace {

using tesslink::test::Field;
using tesslink::test::Le32;
using tesslink::test::RandomLoopbackAddress;
using tesslink::test::ScriptedServer;

class LoginExportsTest : public ::testing::Test {
 protected:
  // Strips the 12 header bytes so tests compare only the body.
  std::string LastBody() const { return m_server.LastRequest().substr(12); }
  ScriptedServer m_server;
  const std::string m_nobody = RandomLoopbackAddress();
};

TEST_F(LoginExportsTest, LoginCutsEachCredentialToItsField) {
  m_server.SetReplyBody(Le32(1234));
  // The body is user 16 bytes, password 8 and address 16. The 20-character user is cut to 16 bytes
  // with no terminator, and the result is the reply's first word, 1234.
  EXPECT_EQ(QRV_CLIENT_Login(m_server.Host(), "twenty_characters_xy", "", "192.168.100.200"), 1234);
  EXPECT_EQ(LastBody(), "twenty_character" + Field("", 8) + Field("192.168.100.200", 16));

  // A 12-character password is cut to 8 bytes, and a null address is sent as an empty field.
  QRV_CLIENT_Login(m_server.Host(), "ann", "longpassword", nullptr);
  EXPECT_EQ(LastBody(), Field("ann", 16) + "longpass" + Field("", 16));
}

TEST_F(LoginExportsTest, LoginPassesTheServersRefusalOn) {
  m_server.SetReplyBody(Le32(-5005));
  EXPECT_EQ(QRV_CLIENT_Login(m_server.Host(), "ann", "bad", "10.0.0.1"), -5005);
  // A refusal word is passed on as is. A connection failure gives -1 here, not the -12 other
  // exports return.
  EXPECT_EQ(QRV_CLIENT_Login(m_nobody.c_str(), "ann", "pw", "10.0.0.1"), -1);
}

// Each account request sends two 20-byte fields. The field not in use holds a single space, and
// the get calls send an empty field for the value they ask for.
TEST_F(LoginExportsTest, ServerAccountRequestsFillOneFieldAndPutASpaceInTheOther) {
  char text[128];
  const struct {
    const char* name;
    std::function<void()> call;
    std::string body;
  } rows[] = {
      {"set name", [&] { QRV_CLIENT_SetServerUsername(m_server.Host(), "root"); },
       Field("root", 20) + Field(" ", 20)},
      {"set password", [&] { QRV_CLIENT_SetServerPassword(m_server.Host(), "pw"); },
       Field(" ", 20) + Field("pw", 20)},
      {"get name", [&] { QRV_CLIENT_GetServerUsername(m_server.Host(), text); },
       Field("", 20) + Field(" ", 20)},
      {"get password", [&] { QRV_CLIENT_GetServerPassword(m_server.Host(), text); },
       Field(" ", 20) + Field("", 20)},
  };
  // All rows share one server and `text`; each row checks only the request it caused.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.call();
    EXPECT_EQ(LastBody(), row.body);
  }
}

TEST_F(LoginExportsTest, ServerAccountTextIsTheFirst128BodyBytesOrUntouched) {
  char text[128];
  std::memset(text, 'k', sizeof text);
  // On a connection failure the result is still 128, and the 'k' fill shows the text is left
  // untouched.
  EXPECT_EQ(QRV_CLIENT_GetServerPassword(m_nobody.c_str(), text), 128);
  EXPECT_EQ(std::string(text, 128), std::string(128, 'k'));

  m_server.SetReplyBody("admin");
  // A 5-byte body fills the 128-byte text with "admin" followed by zeros, matching Field("admin",
  // 128).
  EXPECT_EQ(QRV_CLIENT_GetServerUsername(m_server.Host(), text), 128);
  EXPECT_EQ(std::string(text, 128), Field("admin", 128));
}

TEST_F(LoginExportsTest, LogLineOfFullCapacityDeliversItsTerminatorInByte1024) {
  std::string buffer(1026, '#');
  m_server.SetReplyBody(std::string(1024, 'L'));
  // A full 1024-byte line is followed by a terminator at byte 1024, so the buffer needs 1025
  // bytes; byte 1025 keeps its '#'.
  EXPECT_EQ(QRV_CLIENT_GetServerLogFileLine(m_server.Host(), "server.log", 7, buffer.data()), 1024);
  EXPECT_EQ(buffer.substr(0, 1024), std::string(1024, 'L'));
  EXPECT_EQ(buffer[1024], '\0');
  EXPECT_EQ(buffer[1025], '#');
  EXPECT_EQ(LastBody(), Field("server.log", 256) + Le32(7));

  m_server.SetReplyBody("line one");
  // The result is 1024 whatever the line's length.
  EXPECT_EQ(QRV_CLIENT_GetServerLogFileLine(m_server.Host(), "server.log", 0, buffer.data()), 1024);
  EXPECT_STREQ(buffer.c_str(), "line one");
}

TEST_F(LoginExportsTest, KickOutReturnsTheBodyLengthWhateverTheBodySays) {
  m_server.SetReplyBody("");
  // The result is the body length: 0 for an empty body, 4 for the refusal word. It is not the
  // word's value.
  EXPECT_EQ(QRV_CLIENT_KickOutUser(m_server.Host(), 3), 0);
  m_server.SetReplyBody(Le32(-5006));
  EXPECT_EQ(QRV_CLIENT_KickOutUser(m_server.Host(), 3), 4);
  EXPECT_EQ(QRV_CLIENT_KickOutUser(m_nobody.c_str(), 3), -12);
}

TEST_F(LoginExportsTest, FlagsAreTheFirstByteNotTheWord) {
  // First byte 0xFE, the rest of the word non-zero.
  m_server.SetReplyBody(std::string("\xFE\x01\x00\x00", 4));
  // The word 0x000001FE gives 254 from its low byte, not 510.
  EXPECT_EQ(QRV_CLIENT_SetMaxLinkNum(m_server.Host(), 9), 254);
  EXPECT_EQ(QRV_CLIENT_IsLinkIdValid(m_server.Host(), 9), 254);
  EXPECT_EQ(QRV_CLIENT_SetServerPause(m_server.Host()), 254);
  m_server.SetReplyBody(std::string("\x00\x01\x00\x00", 4));
  EXPECT_EQ(QRV_CLIENT_SetMaxConcurrentNum(m_server.Host(), 9), 0);
  EXPECT_EQ(QRV_CLIENT_GetServerLogStatus(m_server.Host()), 0);
  // Counts, by contrast, are the whole word.
  EXPECT_EQ(QRV_CLIENT_GetMaxLinkNum(m_server.Host()), 256);
}

TEST_F(LoginExportsTest, RecordOutputsAreZeroedFirstThenFilledFromByteFour) {
  LinkUserInfo info;
  // The 0xAA fill shows all 72 bytes are zeroed when the connection fails.
  std::memset(&info, 0xAA, sizeof info);
  EXPECT_EQ(QRV_CLIENT_GetUserInfo(m_nobody.c_str(), 5, &info), -12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&info), sizeof info), std::string(72, '\0'));

  const std::string record(72, 'r');
  // Bytes 4 to 75 of the body fill the record, the trailing "tail" is ignored, and the result is
  // the first word, 1.
  m_server.SetReplyBody(Le32(1) + record + "tail");
  EXPECT_EQ(QRV_CLIENT_GetUserInfo(m_server.Host(), 5, &info), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&info), sizeof info), record);

  int32_t value1 = 99, value2 = 99;
  // Both outputs are zeroed on failure. On success they are the words at body offsets 4 and 8.
  EXPECT_EQ(QRV_CLIENT_GetTimeOut(m_nobody.c_str(), &value1, &value2), -12);
  EXPECT_EQ(value1, 0);
  EXPECT_EQ(value2, 0);
  m_server.SetReplyBody(Le32(0) + Le32(300) + Le32(-2));
  EXPECT_EQ(QRV_CLIENT_GetTimeOut(m_server.Host(), &value1, &value2), 0);
  EXPECT_EQ(value1, 300);
  EXPECT_EQ(value2, -2);
}

TEST_F(LoginExportsTest, ShortBodiesReadAsZeroBeyondTheirEnd) {
  // A two-byte body: the result word is those bytes, the rest zeros.
  m_server.SetReplyBody(std::string("\x07\x01", 2));
  EXPECT_EQ(QRV_CLIENT_Logout(m_server.Host(), 5), 0x107);
  int32_t value1 = 99, value2 = 99;
  EXPECT_EQ(QRV_CLIENT_GetTimeOut(m_server.Host(), &value1, &value2), 0x107);
  EXPECT_EQ(value1, 0);
  EXPECT_EQ(value2, 0);
}

}  // namespace
