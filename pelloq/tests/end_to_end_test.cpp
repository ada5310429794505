// The road of a query from a web page, against the stand-in database server: a page logs in,
// reads library and user information, runs a query, pages through its records in GB2312 and in
// Big5, and closes what it opened; refusals come back as codes with their messages.
#include <gtest/gtest.h>

#include "pelloq/refusal_messages.h"
#include "pelloq/tests/pelloq_test_server.h"
#include "pelloq/tests/script_host.h"
#include "pelloq/tests/test_page_context.h"
#include "platform/com/loader.h"
#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace pelloq {
namespace {

using platform::com::DISPATCH_PROPERTYGET;
using platform::com::S_OK;
using testing::Call;
using testing::Long;
using testing::Text;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Gb and Big5 turn UTF-8 text into the bytes the component is expected to return in each set.
// value() throws if the converter finds no form for the text there.
std::string Gb(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "GB2312").value();
}
std::string Big5(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "BIG5").value();
}

// Members are built in declaration order. So m_home exists before the environment settings and the
// database server that use its path, and the server is already started when SetUp checks its
// address.
class PelloqEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_server.Address().empty()) << m_server.Failure();
    m_host = Text(m_server.Address());
    // The module is registered before any object is created by its ProgID.
    ASSERT_EQ(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH), S_OK);
    m_connection = testing::CreateByProgId(m_loader, "Pelloq.connection");
    m_recordset = testing::CreateByProgId(m_loader, "Pelloq.recordset");
    ASSERT_TRUE(m_connection && m_recordset);
  }

  // The page starts: the web server hands the connection its context.
  void StartPage(const std::u16string& visitorAddress) {
    m_page = testing::MakePageContext(visitorAddress);
    ASSERT_EQ(Call(m_connection.Get(), u"OnStartPage",
                   {platform::com::Variant::Unknown(m_page.As<platform::com::IUnknown>().Get())})
                  .hr,
              S_OK);
  }

  // Returns the link number: positive when the login is accepted, a negative refusal code
  // otherwise.
  platform::com::LONG LogInTeacher() {
    StartPage(u"127.0.0.1");
    return Call(m_connection.Get(), u"Login",
                {m_host, Text("teacher"), Text(testing::TestDatabaseServer::kDemoPassword)})
        .Long();
  }

  // Execute leaves the query id on the recordset, and this reads it back as text for the later
  // bulk reads.
  std::string QueryIdText() {
    return Call(m_recordset.Get(), u"QueryID", {}, DISPATCH_PROPERTYGET).Ansi();
  }

  // Column is the position in the requested field list and row is the position in the last bulk
  // read, both from 0. The text comes back in the recordset's current language.
  std::string Value(int column, int row) {
    return Call(m_recordset.Get(), u"ReadBulkRecordFieldValue", {Long(column), Long(row)}).Ansi();
  }

  TempDir m_home;
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  ScopedEnv m_tmp{"TMPDIR", m_home.Path().string()};
  ScopedEnv m_codePage{"QELDA_ANSI_CODEPAGE", std::nullopt};
  testing::TestDatabaseServer m_server{QELDA_DBSERVER_PATH, m_home / "server"};
  platform::com::Variant m_host;
  platform::com::ModuleLoader m_loader;
  testing::ComPtr<testing::TestScriptingContext> m_page;
  testing::ComPtr<IDispatch> m_connection;
  testing::ComPtr<IDispatch> m_recordset;
};

TEST_F(PelloqEndToEnd, LoginLibraryAndUserInformation) {
  const platform::com::LONG link = LogInTeacher();
  ASSERT_GT(link, 0);

  EXPECT_EQ(Call(m_connection.Get(), u"GetLibCount", {m_host}).Long(), 1);
  EXPECT_EQ(Call(m_connection.Get(), u"GetLibInfo", {Long(0)}).Long(), 0);
  EXPECT_EQ(Call(m_connection.Get(), u"GetLibInfoValue", {Text("LIBNAME")}).Ansi(),
            Gb("教学素材库"));
  EXPECT_EQ(Call(m_connection.Get(), u"GetLibInfoValue", {Text("tableName")}).Ansi(), "materials");
  EXPECT_EQ(Call(m_connection.Get(), u"GetLibInfoValue", {Text("version")}).Ansi(), "1");
  EXPECT_EQ(Call(m_connection.Get(), u"GetLibInfoValue", {Text("recNum")}).Ansi(), "8");
  // The server has one library, so index 5 is refused with -5019.
  EXPECT_EQ(Call(m_connection.Get(), u"GetLibInfo", {Long(5)}).Long(), -5019);

  EXPECT_EQ(Call(m_connection.Get(), u"GetUserInfo", {m_host, Text("student")}).Long(), 0);
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserInfoValue", {Text("username")}).Ansi(), "student");
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserInfoValue", {Text("LinkNum")}).Ansi(), "3");
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserInfoValue", {Text("IsUserIp")}).Ansi(), "1");
  // The teacher's rights are the one library, its name followed by a space.
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserRight", {m_host, Text("teacher")}).Ansi(),
            Gb("教学素材库") + " ");
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserRight", {m_host, Text("guest")}).Ansi(), "");
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserRight", {m_host, Text("nobody")}).Ansi(), "");
  // The rights list leaves the kept user record alone.
  EXPECT_EQ(Call(m_connection.Get(), u"GetUserInfoValue", {Text("UserName")}).Ansi(), "student");

  ASSERT_EQ(Call(m_connection.Get(), u"Logout").hr, S_OK);
  // After Logout the link number no longer works: Execute with it is refused with -5006.
  EXPECT_EQ(
      Call(m_recordset.Get(), u"Execute", {m_host, Long(link), Text("select id from materials")})
          .Long(),
      -5006);
}

// A page's later request ends the login an earlier request made, knowing only its number; a
// fresh object does it, and a second logout of the same number changes nothing.
TEST_F(PelloqEndToEnd, LogoutLinkEndsALoginMadeByAnotherObject) {
  const platform::com::LONG link = LogInTeacher();
  ASSERT_GT(link, 0);
  const platform::com::ComPtr<platform::com::IDispatch> later =
      testing::CreateByProgId(m_loader, "Pelloq.connection");
  ASSERT_TRUE(later);
  // LogoutLink carries the host and number itself, so an object that never logged in can end the
  // link.
  EXPECT_EQ(Call(later.Get(), u"LogoutLink", {m_host, Long(link)}).Long(), 0);
  EXPECT_EQ(
      Call(m_recordset.Get(), u"Execute", {m_host, Long(link), Text("select id from materials")})
          .Long(),
      -5006);
  // The link is already gone, so the second logout is refused with -5006 like any dead link.
  EXPECT_EQ(Call(later.Get(), u"LogoutLink", {m_host, Long(link)}).Long(), -5006);
}

TEST_F(PelloqEndToEnd, QueryAndPageThroughItsRecords) {
  const platform::com::LONG link = LogInTeacher();
  ASSERT_GT(link, 0);
  // Execute returns the number of matching records, which RecordCount then repeats.
  EXPECT_EQ(Call(m_recordset.Get(), u"Execute",
                 {m_host, Long(link), Text("select id, title, subject from materials order by id")})
                .Long(),
            8);
  EXPECT_EQ(Call(m_recordset.Get(), u"RecordCount", {}, DISPATCH_PROPERTYGET).Long(), 8);
  const std::string queryId = QueryIdText();
  EXPECT_NE(queryId, "-1,-1,-1");

  // Records 2 to 4, fields title (1) and subject (2): the columns are numbered from 0.
  EXPECT_EQ(
      Call(m_recordset.Get(), u"ReadBulkRecord", {Long(2), Long(3), Text("1,2"), Text(queryId)})
          .Long(),
      3);
  EXPECT_EQ(Value(0, 0), Gb("英语听力 第一单元"));
  EXPECT_EQ(Value(1, 0), Gb("英语"));
  EXPECT_EQ(Value(1, 2), Gb("物理"));
  EXPECT_EQ(Value(2, 0), "");
  EXPECT_EQ(Value(0, 3), "");

  // The same records in traditional characters for a Big5 page.
  ASSERT_EQ(Call(m_recordset.Get(), u"SetLanguage", {Long(2)}).hr, S_OK);
  EXPECT_EQ(Value(0, 0), Big5("英語聽力 第一單元"));
  EXPECT_EQ(Value(1, 1), Big5("地理"));
  ASSERT_EQ(Call(m_recordset.Get(), u"SetLanguage", {Long(1)}).hr, S_OK);

  // Past the end: fewer records than asked for.
  EXPECT_EQ(Call(m_recordset.Get(), u"ReadBulkRecordEx",
                 {Long(7), Long(5), Text("2"), Text(queryId), Text(""), Text("")})
                .Long(),
            1);
  EXPECT_EQ(Value(0, 0), Gb("历史"));

  // Closing the bulk read empties the values. Closing the query id then makes a read with that id
  // fail with -5001, whose message is checked in GB2312.
  ASSERT_EQ(Call(m_recordset.Get(), u"CloseBulkRecord").hr, S_OK);
  EXPECT_EQ(Value(0, 0), "");
  ASSERT_EQ(Call(m_recordset.Get(), u"CloseQueryID", {Text(queryId)}).hr, S_OK);
  const platform::com::LONG closed =
      Call(m_recordset.Get(), u"ReadBulkRecord", {Long(0), Long(1), Text("1"), Text(queryId)})
          .Long();
  EXPECT_EQ(closed, -5001);
  EXPECT_EQ(Call(m_connection.Get(), u"ErrorMessageE", {Long(closed)}).Ansi(),
            Gb("检索ID错误,请重新检索"));
}

TEST_F(PelloqEndToEnd, Big5PageQueriesInTraditionalCharacters) {
  const platform::com::LONG link = LogInTeacher();
  ASSERT_GT(link, 0);
  ASSERT_EQ(Call(m_recordset.Get(), u"SetLanguage", {Long(2)}).hr, S_OK);
  // A Big5 page's text reaches the component as the BSTR its bytes make in the ANSI code page.
  const std::string big5Sql = Big5("select title from materials where subject = '語文'");
  // The Big5 bytes are widened into a BSTR the way a page's text would be. A count of exactly one
  // record shows the condition on the traditional subject name matched.
  const platform::com::Variant sql =
      platform::com::Variant::AdoptBstr(platform::com::AnsiToBstr(big5Sql));
  EXPECT_EQ(Call(m_recordset.Get(), u"Execute", {m_host, Long(link), sql}).Long(), 1);
  ASSERT_EQ(Call(m_recordset.Get(), u"ReadBulkRecord",
                 {Long(0), Long(10), Text("0"), Text(QueryIdText())})
                .Long(),
            1);
  EXPECT_EQ(Value(0, 0), Big5("春曉 朗讀與賞析"));
}

TEST_F(PelloqEndToEnd, RefusedLoginsComeBackWithTheirMessages) {
  StartPage(u"172.16.0.9");
  const std::string password = testing::TestDatabaseServer::kDemoPassword;
  const struct {
    const char* name;
    const char* user;
    std::string password;
    platform::com::LONG code;
  } rows[] = {
      {"wrong password", "teacher", "wrong", -5005},
      {"unknown user", "nobody", password, -5004},
      {"stopped account", "guest", password, -5002},
      {"expired account", "graduate", password, -5003},
      {"address outside the account's list", "student", password, -5011},
  };
  // Every row logs in from the visitor address 172.16.0.9. ErrorMessageE must give the GB2312 text
  // of the code, and ErrorMessage the language-1 page bytes.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::com::LONG code =
        Call(m_connection.Get(), u"Login", {m_host, Text(row.user), Text(row.password)}).Long();
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(Call(m_connection.Get(), u"ErrorMessageE", {Long(code)}).Ansi(),
              Gb(ErrorMessageUtf8(row.code)));
    EXPECT_EQ(Call(m_connection.Get(), u"ErrorMessage", {Long(code)}).Ansi(),
              ErrorPageBytes(row.code, 1));
  }
  // LoginE names the visitor itself: from an address in the student's list the login succeeds.
  EXPECT_GT(Call(m_connection.Get(), u"LoginE",
                 {Text("10.2.3.4"), m_host, Text("student"), Text(password)})
                .Long(),
            0);
  // A bad query is the server's refusal too, with its message in Big5 when asked.
  const platform::com::LONG link = Call(m_connection.Get(), u"LoginE",
                                        {Text("10.2.3.4"), m_host, Text("teacher"), Text(password)})
                                       .Long();
  // The misspelled statement is refused by the server with -5012. After SetLanguage(2) on the
  // connection, its message comes back in Big5.
  const platform::com::LONG refused =
      Call(m_recordset.Get(), u"Execute", {m_host, Long(link), Text("selec nothing")}).Long();
  EXPECT_EQ(refused, -5012);
  ASSERT_EQ(Call(m_connection.Get(), u"SetLanguage", {Long(2)}).hr, S_OK);
  EXPECT_EQ(Call(m_connection.Get(), u"ErrorMessageE", {Long(refused)}).Ansi(), Big5("檢索錯誤"));
}

}  // namespace
}  // namespace pelloq
