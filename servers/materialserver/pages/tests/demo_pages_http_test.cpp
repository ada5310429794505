// The demo pages through the real road: HTTP to qelda_materialserver, the page, libpelloq,
// libtesslink and qelda_dbserver, each program on a loopback address of this test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "pelloq/tests/pelloq_test_server.h"
#include "platform/core/code_page.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "tesslink/tesslink.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using materialserver_test::MaterialServerProcess;
using materialserver_test::OwnLoopbackAddress;
using materialserver_test::ServerErrors;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Turns UTF-8 text from this source into GBK bytes, the encoding the demo pages are sent in, so
// expected Chinese text can be compared byte for byte with a reply body. value() throws when no
// converted text comes back, and that fails the test.
std::string Gbk(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "GBK").value();
}

// Each test starts its own database server and material server under a fresh temporary home.
// Members are built in declaration order, and the code depends on it: the environment variables
// are set before either process starts, and m_database comes before m_server because the server's
// arguments read m_database.Address().
class DemoPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty address means the database server did not come up. Its Failure() text says why, and
    // the assertion stops the test before any request is sent.
    ASSERT_FALSE(m_database.Address().empty()) << m_database.Failure();
    // A port of zero or less means the material server is not listening, so its start output is
    // printed instead.
    ASSERT_GT(m_server.Port(), 0) << m_server.StartOutput();
  }

  // The form on login.asp posts to the list page itself (the first test checks its action), so a
  // login is a POST of user and password to that page.
  httplib::Result PostLogin(const std::string& user, const std::string& password) {
    httplib::Params form{{"user", user}, {"password", password}};
    return m_server.Client().Post("/demo/materials.asp", form);
  }

  // What a browser sends back for the reply's Set-Cookie ("QELDA_SESSION=..."); empty when none.
  static std::string SessionCookieOf(const httplib::Response& reply) {
    // get_header_value gives only the first Set-Cookie, and an empty string when there is none. In
    // that case find returns npos and substr(0, npos) keeps the whole string, so empty stays
    // empty. For "QELDA_SESSION=abc; Path=/" the result is "QELDA_SESSION=abc".
    const std::string cookie = reply.get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  // Sends the cookie as a request header. The paging test passes an empty string here to act as a
  // visitor with no session.
  httplib::Result GetWithCookie(const std::string& path, const std::string& cookie) {
    return m_server.Client().Get(path, {{"Cookie", cookie}});
  }

  // QELDA_HOME, TMPDIR and the folders of both processes all lie under this one temporary folder.
  TempDir m_home;
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  ScopedEnv m_tmp{"TMPDIR", m_home.Path().string()};
  // Given no value, so no code page from the environment the tests were started in reaches the
  // processes.
  ScopedEnv m_codePage{"QELDA_ANSI_CODEPAGE", std::nullopt};
  pelloq::testing::TestDatabaseServer m_database{QELDA_DBSERVER_PATH, m_home / "db"};
  // The page time limit of 2 is the "time limit of 2 s" that the runaway-page test reads back from
  // the error page.
  MaterialServerProcess m_server{OwnLoopbackAddress(),
                                 m_home / "srv",
                                 {"--database-server", m_database.Address(), "--demo-password",
                                  "demo-m1", "--page-time-limit", "2"},
                                 ServerErrors::kWithOutput};
};

TEST_F(DemoPagesTest, LoginListsTheSeededMaterialsWithTheirChineseTitles) {
  const httplib::Result login = m_server.Client().Get("/demo/login.asp");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  // The demo pages are sent as GBK, so every Chinese expectation below goes through Gbk().
  EXPECT_EQ(login->get_header_value("Content-Type"), "text/html; charset=GBK");
  EXPECT_THAT(login->body, HasSubstr("action=\"/demo/materials.asp\""));
  // The login page shows the address of the database server it will log in to, the one passed with
  // --database-server.
  EXPECT_THAT(login->body, HasSubstr(m_database.Address()));

  const httplib::Result list =
      PostLogin("teacher", pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200) << list->body;
  // A logged-in visitor's list must not be cached. The session cookie is kept away from scripts by
  // HttpOnly and from cross-site posts by SameSite=Lax.
  EXPECT_EQ(list->get_header_value("Cache-Control"), "no-store");
  EXPECT_THAT(list->get_header_value("Set-Cookie"), HasSubstr("; HttpOnly; SameSite=Lax"));
  const std::string& body = list->body;
  // The password must appear nowhere in the list page, neither in a field nor in a link.
  EXPECT_THAT(body, Not(HasSubstr(pelloq::testing::TestDatabaseServer::kDemoPassword)));
  EXPECT_THAT(body, HasSubstr(Gbk("<h1>教学素材库</h1>")));
  // Eight seeded materials fit on one page of 20 (the paging test shows 20 per page), hence "1 /
  // 1".
  EXPECT_THAT(body, HasSubstr(Gbk("共 8 条素材，第 1 / 1 页")));
  for (const char* title :
       {"春晓 朗读与赏析", "分数的初步认识", "英语听力 第一单元", "长江的源头与流域",
        "牛顿第一定律演示", "水的电解实验", "民歌 茉莉花", "丝绸之路上的城市"})
    EXPECT_THAT(body, HasSubstr(Gbk(title))) << title;
  // The visitor's own address went to the database server with the login.
  EXPECT_THAT(body, HasSubstr(Gbk("（来自 127.0.0.1）")));
  // Each material links to its page with the viewer control.
  EXPECT_THAT(body, HasSubstr("/demo/material.asp?file=%2Fmaterials%2Fchunxiao.pkg&amp;title="));
}

TEST_F(DemoPagesTest, RefusedLoginsShowTheComponentsErrorPage) {
  const struct {
    const char* name;
    const char* user;
    const char* password;
    const char* message;
  } rows[] = {
      {"wrong password", "teacher", "wrong", "用户密码错误,请注意大小写,重新输入密码"},
      {"stopped account", "guest", pelloq::testing::TestDatabaseServer::kDemoPassword,
       "用户停用,请与网站管理员联系"},
      {"no such user", "nobody", "x", "系统没有此用户帐号,请与网站管理员联系"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const httplib::Result reply = PostLogin(row.user, row.password);
    ASSERT_TRUE(reply);
    // A refused login is still status 200, because the component's error page reports the refusal,
    // not an HTTP error.
    EXPECT_EQ(reply->status, 200);
    // The component's error page is recognised by its body tag. The list's heading must be absent,
    // so no part of the list follows the error.
    EXPECT_THAT(reply->body, HasSubstr("<body bgcolor=#8fbc8b>"));
    EXPECT_THAT(reply->body, HasSubstr(Gbk(row.message)));
    EXPECT_THAT(reply->body, Not(HasSubstr(Gbk("教学素材库"))));
  }
}

TEST_F(DemoPagesTest, MaterialPageEmbedsTheViewerControlAndLinksTheWebView) {
  // The title travels percent-encoded in GBK and must come back decoded as the page's heading.
  const httplib::Result reply = m_server.Client().Get(
      "/demo/material.asp?file=%2Fmaterials%2Fchunxiao.pkg&title=%B4%BA%CF%FE");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_THAT(reply->body, HasSubstr(Gbk("<h1>春晓</h1>")));
  EXPECT_THAT(reply->body,
              HasSubstr("<object classid=\"clsid:D347109D-04FD-40F5-8667-9034C6ADB11B\""));
  // The viewer control gets an absolute address for the package, built from the host and this
  // server's port. The link to the web view stays a plain path.
  EXPECT_THAT(reply->body, HasSubstr("<param name=\"PkgFileName\" value=\"http://"));
  EXPECT_THAT(reply->body,
              HasSubstr(":" + std::to_string(m_server.Port()) + "/materials/chunxiao.pkg\">"));
  EXPECT_THAT(reply->body, HasSubstr("href=\"/view/materials/chunxiao.pkg\""));

  // A file outside the materials folder is not offered.
  const httplib::Result outside =
      m_server.Client().Get("/demo/material.asp?file=%2F..%2Ffavourites.sqlite");
  ASSERT_TRUE(outside);
  EXPECT_THAT(outside->body, Not(HasSubstr("PkgFileName")));
}

TEST_F(DemoPagesTest, PagesAreNeverSentAsFilesAndWithoutALoginTheFormComesBack) {
  const httplib::Result redirect = m_server.Client().Get("/demo/materials.asp");
  ASSERT_TRUE(redirect);
  // Without a session, the list page sends the visitor to the login form instead of showing
  // anything.
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location"), "/demo/login.asp");
  // No route hands out a page's source.
  const httplib::Result source = m_server.Client().Get("/demo/materials.asp/");
  ASSERT_TRUE(source);
  // A trailing slash after the page name must not make the server send the script text. The check
  // looks for the name of the object the demo scripts create, which only the script text would
  // contain.
  EXPECT_THAT(source->body, Not(HasSubstr("Pelloq.connection")));
}

TEST_F(DemoPagesTest, PagingKeepsTheLoginInTheSessionAndLinksCarryOnlyThePageNumber) {
  // 30 more materials: 38 in all, two pages of 20.
  WriteFileBytes(
      m_home / "srv" / "www" / "fill.asp",
      "<% var host = Application(\"DatabaseServer\");\n"
      "var conn = Server.CreateObject(\"Pelloq.connection\");\n"
      "var link = conn.Login(host, \"teacher\", Request.QueryString(\"password\"));\n"
      "var rs = Server.CreateObject(\"Pelloq.recordset\");\n"
      "for (var i = 1; i <= 30; i++)\n"
      "  rs.Execute(host, link, \"insert into materials(title, subject, kind, file, "
      "size, created) values('extra \" + i + \"', 'x', 'x', '\\\\materials\\\\x.pkg', 1, "
      "'20240101000000')\");\n"
      "conn.Logout(); %>filled");
  // fill.asp logs in with the password from its own query, inserts the 30 rows through the same
  // component and logs out. A body of exactly "filled" means no error page replaced the output.
  const httplib::Result fill = m_server.Client().Get(
      std::string("/fill.asp?password=") + pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(fill);
  ASSERT_EQ(fill->body, "filled");

  const httplib::Result first =
      PostLogin("teacher", pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  // 38 materials at 20 per page make two pages, and the first page links to page 2 by its number
  // alone.
  EXPECT_THAT(first->body, HasSubstr(Gbk("共 38 条素材，第 1 / 2 页")));
  EXPECT_THAT(first->body, HasSubstr("href=\"/demo/materials.asp?page=2\""));
  // No hidden fields means user and password are not carried from page to page; only the session
  // cookie is.
  EXPECT_THAT(first->body, Not(HasSubstr("type=\"hidden\"")));
  const std::string cookie = SessionCookieOf(*first);
  ASSERT_THAT(cookie, ::testing::StartsWith("QELDA_SESSION="));

  // Page 2 is reached with the cookie alone, so the session must hold the login that the first
  // POST made.
  const httplib::Result second = GetWithCookie("/demo/materials.asp?page=2", cookie);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->status, 200) << second->body;
  EXPECT_THAT(second->body, HasSubstr(Gbk("用户 <b>teacher</b>")));
  EXPECT_THAT(second->body, HasSubstr(Gbk("共 38 条素材，第 2 / 2 页")));
  // Page 2 holds the remaining 38 − 20 = 18 entries. The list's order decides which extras land
  // there, and these two checks pin one title on each side.
  EXPECT_THAT(second->body, HasSubstr("extra 30"));
  EXPECT_THAT(second->body, Not(HasSubstr("extra 12<")));
  EXPECT_THAT(second->body, HasSubstr("href=\"/demo/materials.asp?page=1\""));
  EXPECT_THAT(second->body, Not(HasSubstr(pelloq::testing::TestDatabaseServer::kDemoPassword)));
  // A page read within an existing session sends no new cookie.
  EXPECT_EQ(second->get_header_value("Set-Cookie"), "") << "the visitor has the cookie already";

  // Logging in again from the same browser gives a new id; the old one pages no more.
  const httplib::Result again = m_server.Client().Post(
      "/demo/materials.asp", httplib::Headers{{"Cookie", cookie}},
      httplib::Params{{"user", "teacher"},
                      {"password", pelloq::testing::TestDatabaseServer::kDemoPassword}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  const std::string renewed = SessionCookieOf(*again);
  EXPECT_THAT(renewed, ::testing::StartsWith("QELDA_SESSION="));
  EXPECT_NE(renewed, cookie);
  const httplib::Result oldId = GetWithCookie("/demo/materials.asp?page=2", cookie);
  ASSERT_TRUE(oldId);
  // The old id no longer finds a session, so paging with it redirects to the login.
  EXPECT_EQ(oldId->status, 302);
  const httplib::Result newId = GetWithCookie("/demo/materials.asp?page=2", renewed);
  ASSERT_TRUE(newId);
  EXPECT_THAT(newId->body, HasSubstr(Gbk("第 2 / 2 页")));

  // Without the session, or with a forged one, paging sends the visitor to the login.
  for (const std::string& stranger :
       {std::string(), std::string("QELDA_SESSION=0123456789abcdef0123456789abcdef")}) {
    SCOPED_TRACE(stranger);
    // Both an empty Cookie header and a well-formed 32-hex-digit id that the server never issued
    // must end at the login form.
    const httplib::Result reply = GetWithCookie("/demo/materials.asp?page=2", stranger);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(reply->get_header_value("Location"), "/demo/login.asp");
  }
}

TEST_F(DemoPagesTest, ALoginTheDatabaseServerNoLongerKnowsEndsTheSession) {
  // stale.asp stores a link number the database server never gave out. To the list page this looks
  // like a login whose database session has ended.
  WriteFileBytes(m_home / "srv" / "www" / "stale.asp",
                 "<% Session(\"user\") = \"teacher\"; Session(\"link\") = 987654; %>kept");
  const httplib::Result stale = m_server.Client().Get("/stale.asp");
  ASSERT_TRUE(stale);
  const std::string cookie = SessionCookieOf(*stale);
  const httplib::Result reply = GetWithCookie("/demo/materials.asp?page=1", cookie);
  ASSERT_TRUE(reply);
  // The list page reports the dead link through the component's error page and clears the cookie
  // with Max-Age=0. The redirect that follows shows the session itself is gone too.
  EXPECT_EQ(reply->status, 200);
  EXPECT_THAT(reply->body, HasSubstr("<body bgcolor=#8fbc8b>"));
  EXPECT_THAT(reply->get_header_value("Set-Cookie"), HasSubstr("QELDA_SESSION=; Max-Age=0"));
  const httplib::Result after = GetWithCookie("/demo/materials.asp?page=1", cookie);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 302);
}

// The demo account "teacher" may hold 10 logins at once. A visitor logging in again and again from
// the same browser holds one: each new login ends the one its session held first.
TEST_F(DemoPagesTest, RepeatedLoginsDoNotUseUpTheAccountsLogins) {
  constexpr int kTeacherLinkNum = 10;
  std::string cookie;
  // The loop runs kTeacherLinkNum + 1 times, one login more than the account holds. If each login
  // kept the one before it alive, the last round would be refused.
  for (int i = 0; i <= kTeacherLinkNum; ++i) {
    SCOPED_TRACE(i);
    const httplib::Result reply = m_server.Client().Post(
        "/demo/materials.asp", httplib::Headers{{"Cookie", cookie}},
        httplib::Params{{"user", "teacher"},
                        {"password", pelloq::testing::TestDatabaseServer::kDemoPassword}});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    ASSERT_THAT(reply->body, HasSubstr(Gbk("<h1>教学素材库</h1>")))
        << platform::ConvertText(reply->body, "GBK", "UTF-8").value_or(reply->body);
    // The next round posts with this cookie, so all rounds act as one browser. The first round
    // sends an empty Cookie header.
    cookie = SessionCookieOf(*reply);
  }
  // Of the eleven logins made, the database server counts only one as still connected.
  EXPECT_EQ(QRV_CLIENT_GetCurLinkNum(m_database.Address().c_str()), 1);
  // Ending the session by hand (a stale login) ends the login with it.
  WriteFileBytes(m_home / "srv" / "www" / "leave.asp", "<% Session.Abandon(); %>left");
  const httplib::Result left = GetWithCookie("/leave.asp", cookie);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->body, "left");
  // Abandoning the session from a page runs its logout, so no connected login is left.
  EXPECT_EQ(QRV_CLIENT_GetCurLinkNum(m_database.Address().c_str()), 0);
}

// Guessing the password from one visitor's address stops that address, even for the right
// password, with the component's "登录失败"; other visitors log in as before.
TEST_F(DemoPagesTest, GuessingPasswordsStopsTheGuessersAddress) {
  // Ten wrong passwords from the test client's address. Each one still gets the ordinary
  // wrong-password message.
  for (int i = 0; i < 10; ++i) {
    const httplib::Result guess = PostLogin("teacher", "guess" + std::to_string(i));
    ASSERT_TRUE(guess);
    ASSERT_THAT(guess->body, HasSubstr(Gbk("用户密码错误")));
  }
  // The eleventh try, with the right password, gets the component's login-failure message instead
  // of the list.
  const httplib::Result refused =
      PostLogin("teacher", pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  EXPECT_THAT(refused->body, HasSubstr("<body bgcolor=#8fbc8b>"));
  EXPECT_THAT(refused->body, HasSubstr(Gbk("登录失败")));
  EXPECT_THAT(refused->body, Not(HasSubstr(Gbk("教学素材库"))));

  // A second client bound to another loopback address of this test looks like a different visitor
  // to the server, and it logs in normally.
  httplib::Client elsewhere(m_server.Address(), m_server.Port());
  elsewhere.set_interface(OwnLoopbackAddress());
  const httplib::Result other = elsewhere.Post(
      "/demo/materials.asp",
      httplib::Params{{"user", "teacher"},
                      {"password", pelloq::testing::TestDatabaseServer::kDemoPassword}});
  ASSERT_TRUE(other);
  EXPECT_THAT(other->body, HasSubstr(Gbk("<h1>教学素材库</h1>")));
}

TEST_F(DemoPagesTest, ARunawayPageIsStoppedWhileOthersAreServed) {
  WriteFileBytes(m_home / "srv" / "www" / "loop.asp", "<%\nwhile (true) {}\n%>");
  std::optional<httplib::Result> looped;
  // The endless page runs on its own thread. The optional is filled only when that request
  // returns.
  std::thread runaway([&] { looped.emplace(m_server.Client().Get("/loop.asp")); });
  // This page is served while the loop is still running, so a runaway page does not hold up other
  // requests.
  const httplib::Result login = m_server.Client().Get("/demo/login.asp");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  // The thread writes looped, so the join must come before looped is read.
  runaway.join();
  ASSERT_TRUE(looped && *looped);
  const httplib::Response& stopped = **looped;
  // The page is stopped after the 2 s given by --page-time-limit. The error page names the page by
  // its web path and shows none of the server's file paths.
  EXPECT_EQ(stopped.status, 500);
  EXPECT_THAT(stopped.body, HasSubstr("/loop.asp"));
  EXPECT_THAT(stopped.body, HasSubstr("time limit of 2 s"));
  EXPECT_THAT(stopped.body, Not(HasSubstr(m_home.Path().string())));
}

}  // namespace
