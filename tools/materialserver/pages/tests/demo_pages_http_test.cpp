// The demo pages through the real road: HTTP to qelda_materialserver, the page, libpelloq,
// libtesslink and qelda_dbserver, each program on a loopback address of this test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "pelloq/tests/pelloq_test_server.h"
#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

// posix_spawn is handed this environment, so the server it starts sees the fixture's QELDA_HOME
// and TMPDIR.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Pages answer in GBK, so each expected UTF-8 text is compared as GBK bytes. value() throws when
// the text has no GBK form.
std::string Gbk(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "GBK").value();
}

// The material server on its own loopback address; its output is drained by a thread so it never
// blocks on a full pipe.
class MaterialServer {
 public:
  // Each server gets a loopback address of its own and port 0. The port it bound is then read from
  // its output.
  MaterialServer(const fs::path& folder, const std::string& databaseServer,
                 std::vector<std::string> extra) {
    std::random_device seed;
    // Each octet is drawn within a range. For example, seed() values of 15 and 7 give 127.0.25.9.
    m_address =
        "127.0." + std::to_string(10 + seed() % 200) + "." + std::to_string(2 + seed() % 250);
    // stdout and stderr both go to the write end of the pipe; the child closes the read end.
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {QELDA_MATERIALSERVER_PROGRAM, "--database-server",
                                      databaseServer, "--demo-password", "demo-m1"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back(m_address + ":0");
    words.push_back(folder.string());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int rc =
        posix_spawn(&m_pid, QELDA_MATERIALSERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so that fgets sees end-of-file once the child
    // exits.
    close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start the material server");
    m_out = fdopen(out[0], "r");
    char line[4096];
    // Lines are collected until the listening line appears. If the child dies first, fgets returns
    // null and the port stays 0, and SetUp then reports m_said.
    while (fgets(line, sizeof line, m_out) != nullptr) {
      m_said += line;
      const std::string mark = "listening on http://" + m_address + ":";
      const size_t at = m_said.find(mark);
      if (at != std::string::npos) {
        // stoi stops at the first character that is not a digit, so "…:41235/\n" gives 41235.
        m_port = std::stoi(m_said.substr(at + mark.size()));
        break;
      }
    }
    // Output is read and discarded until end-of-file, which comes when the child exits.
    m_drain = std::thread([this] {
      char rest[4096];
      while (fgets(rest, sizeof rest, m_out) != nullptr) {
      }
    });
  }
  // SIGTERM and waitpid end the child, which ends the drain's fgets. Because of that, the join
  // returns, and it must come before the fclose.
  ~MaterialServer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_drain.joinable()) m_drain.join();
    if (m_out) fclose(m_out);
  }
  int Port() const { return m_port; }
  const std::string& Said() const { return m_said; }
  // A new client is made per call. Its 90 s read timeout is far above the 2 s page limit, so a
  // stopped page's reply still arrives.
  httplib::Client Client() const {
    httplib::Client client(m_address, m_port);
    client.set_read_timeout(90, 0);
    return client;
  }

 private:
  std::string m_address;
  pid_t m_pid = -1;
  FILE* m_out = nullptr;
  int m_port = 0;
  std::string m_said;
  std::thread m_drain;
};

class DemoPagesTest : public ::testing::Test {
 protected:
  // If either program failed to come up, the test stops here and shows its output.
  void SetUp() override {
    ASSERT_FALSE(m_database.Address().empty()) << m_database.Failure();
    ASSERT_GT(m_server.Port(), 0) << m_server.Said();
  }

  httplib::Result PostLogin(const std::string& user, const std::string& password) {
    httplib::Params form{{"user", user}, {"password", password}};
    return m_server.Client().Post("/demo/materials.asp", form);
  }

  // What a browser sends back for the reply's Set-Cookie ("QELDA_SESSION=..."); empty when none.
  static std::string SessionCookieOf(const httplib::Response& reply) {
    const std::string cookie = reply.get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  httplib::Result GetWithCookie(const std::string& path, const std::string& cookie) {
    return m_server.Client().Get(path, {{"Cookie", cookie}});
  }

  // Members start in order: the folder, then the environment, then the database, then the server.
  // Destruction runs in reverse, so the server is stopped before the database and the environment
  // is restored last.
  TempDir m_home;
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  ScopedEnv m_tmp{"TMPDIR", m_home.Path().string()};
  // GBK replies are expected whatever the caller's environment, so QELDA_ANSI_CODEPAGE is given no
  // value.
  ScopedEnv m_codePage{"QELDA_ANSI_CODEPAGE", std::nullopt};
  pelloq::testing::TestDatabaseServer m_database{QELDA_DBSERVER_PATH, m_home / "db"};
  // The 2 s limit is the one the runaway test looks for in its error text.
  MaterialServer m_server{m_home / "srv", m_database.Address(), {"--page-time-limit", "2"}};
};

TEST_F(DemoPagesTest, LoginListsTheSeededMaterialsWithTheirChineseTitles) {
  const httplib::Result login = m_server.Client().Get("/demo/login.asp");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(login->get_header_value("Content-Type"), "text/html; charset=GBK");
  EXPECT_THAT(login->body, HasSubstr("action=\"/demo/materials.asp\""));
  EXPECT_THAT(login->body, HasSubstr(m_database.Address()));

  const httplib::Result list =
      PostLogin("teacher", pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200) << list->body;
  EXPECT_EQ(list->get_header_value("Cache-Control"), "no-store");
  // The session cookie must carry both attributes after the id.
  EXPECT_THAT(list->get_header_value("Set-Cookie"), HasSubstr("; HttpOnly; SameSite=Lax"));
  const std::string& body = list->body;
  EXPECT_THAT(body, Not(HasSubstr(pelloq::testing::TestDatabaseServer::kDemoPassword)));
  EXPECT_THAT(body, HasSubstr(Gbk("<h1>教学素材库</h1>")));
  // Eight seeded materials fit on one page.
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

// Each refusal must give the error page, known by its body colour, with the refusal text and
// without the list heading.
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
    EXPECT_EQ(reply->status, 200);
    EXPECT_THAT(reply->body, HasSubstr("<body bgcolor=#8fbc8b>"));
    EXPECT_THAT(reply->body, HasSubstr(Gbk(row.message)));
    EXPECT_THAT(reply->body, Not(HasSubstr(Gbk("教学素材库"))));
  }
}

TEST_F(DemoPagesTest, MaterialPageEmbedsTheViewerControlAndLinksTheWebView) {
  // The title comes as percent-encoded GBK bytes, and the page echoes it as the heading that the
  // next check expects.
  const httplib::Result reply = m_server.Client().Get(
      "/demo/material.asp?file=%2Fmaterials%2Fchunxiao.pkg&title=%B4%BA%CF%FE");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_THAT(reply->body, HasSubstr(Gbk("<h1>春晓</h1>")));
  EXPECT_THAT(reply->body,
              HasSubstr("<object classid=\"clsid:D347109D-04FD-40F5-8667-9034C6ADB11B\""));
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
  // Without a login, the list page redirects instead of running.
  const httplib::Result redirect = m_server.Client().Get("/demo/materials.asp");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location"), "/demo/login.asp");
  // No route hands out a page's source.
  const httplib::Result source = m_server.Client().Get("/demo/materials.asp/");
  ASSERT_TRUE(source);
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
  // fill.asp inserts 30 rows. With the 8 seeded that makes 38, which at 20 a page gives 2 pages.
  const httplib::Result fill = m_server.Client().Get(
      std::string("/fill.asp?password=") + pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(fill);
  ASSERT_EQ(fill->body, "filled");

  const httplib::Result first =
      PostLogin("teacher", pelloq::testing::TestDatabaseServer::kDemoPassword);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  EXPECT_THAT(first->body, HasSubstr(Gbk("共 38 条素材，第 1 / 2 页")));
  EXPECT_THAT(first->body, HasSubstr("href=\"/demo/materials.asp?page=2\""));
  // No hidden field means the password is not carried along in the form.
  EXPECT_THAT(first->body, Not(HasSubstr("type=\"hidden\"")));
  const std::string cookie = SessionCookieOf(*first);
  ASSERT_THAT(cookie, ::testing::StartsWith("QELDA_SESSION="));

  const httplib::Result second = GetWithCookie("/demo/materials.asp?page=2", cookie);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->status, 200) << second->body;
  EXPECT_THAT(second->body, HasSubstr(Gbk("用户 <b>teacher</b>")));
  EXPECT_THAT(second->body, HasSubstr(Gbk("共 38 条素材，第 2 / 2 页")));
  EXPECT_THAT(second->body, HasSubstr("extra 30"));
  EXPECT_THAT(second->body, Not(HasSubstr("extra 12<")));
  EXPECT_THAT(second->body, HasSubstr("href=\"/demo/materials.asp?page=1\""));
  EXPECT_THAT(second->body, Not(HasSubstr(pelloq::testing::TestDatabaseServer::kDemoPassword)));
  // An existing session gets no new cookie.
  EXPECT_EQ(second->get_header_value("Set-Cookie"), "") << "the visitor has the cookie already";

  // Logging in again from the same browser gives a new id; the old one pages no more.
  const httplib::Result again = m_server.Client().Post(
      "/demo/materials.asp", httplib::Headers{{"Cookie", cookie}},
      httplib::Params{{"user", "teacher"},
                      {"password", pelloq::testing::TestDatabaseServer::kDemoPassword}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  // Logging in again replaces the session, so the old id now redirects and the new one pages.
  const std::string renewed = SessionCookieOf(*again);
  EXPECT_THAT(renewed, ::testing::StartsWith("QELDA_SESSION="));
  EXPECT_NE(renewed, cookie);
  const httplib::Result oldId = GetWithCookie("/demo/materials.asp?page=2", cookie);
  ASSERT_TRUE(oldId);
  EXPECT_EQ(oldId->status, 302);
  const httplib::Result newId = GetWithCookie("/demo/materials.asp?page=2", renewed);
  ASSERT_TRUE(newId);
  EXPECT_THAT(newId->body, HasSubstr(Gbk("第 2 / 2 页")));

  // Without the session, or with a forged one, paging sends the visitor to the login.
  for (const std::string& stranger :
       {std::string(), std::string("QELDA_SESSION=0123456789abcdef0123456789abcdef")}) {
    SCOPED_TRACE(stranger);
    // An empty cookie and a well-formed id the store never issued both lead to the login.
    const httplib::Result reply = GetWithCookie("/demo/materials.asp?page=2", stranger);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(reply->get_header_value("Location"), "/demo/login.asp");
  }
}

// The session holds a link number the database server never issued. The list page then shows the
// error page and clears the cookie with Max-Age=0, and later requests with that id redirect.
TEST_F(DemoPagesTest, ALoginTheDatabaseServerNoLongerKnowsEndsTheSession) {
  WriteFileBytes(m_home / "srv" / "www" / "stale.asp",
                 "<% Session(\"user\") = \"teacher\"; Session(\"link\") = 987654; %>kept");
  const httplib::Result stale = m_server.Client().Get("/stale.asp");
  ASSERT_TRUE(stale);
  const std::string cookie = SessionCookieOf(*stale);
  const httplib::Result reply = GetWithCookie("/demo/materials.asp?page=1", cookie);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_THAT(reply->body, HasSubstr("<body bgcolor=#8fbc8b>"));
  EXPECT_THAT(reply->get_header_value("Set-Cookie"), HasSubstr("QELDA_SESSION=; Max-Age=0"));
  const httplib::Result after = GetWithCookie("/demo/materials.asp?page=1", cookie);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 302);
}

TEST_F(DemoPagesTest, ARunawayPageIsStoppedWhileOthersAreServed) {
  WriteFileBytes(m_home / "srv" / "www" / "loop.asp", "<%\nwhile (true) {}\n%>");
  std::optional<httplib::Result> looped;
  // The loop page holds one worker while the login below is served on another. looped is read only
  // after the join.
  std::thread runaway([&] { looped.emplace(m_server.Client().Get("/loop.asp")); });
  const httplib::Result login = m_server.Client().Get("/demo/login.asp");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  runaway.join();
  ASSERT_TRUE(looped && *looped);
  const httplib::Response& stopped = **looped;
  EXPECT_EQ(stopped.status, 500);
  EXPECT_THAT(stopped.body, HasSubstr("/loop.asp"));
  EXPECT_THAT(stopped.body, HasSubstr("time limit of 2 s"));
  // The error names the page but not the server's folder on disk.
  EXPECT_THAT(stopped.body, Not(HasSubstr(m_home.Path().string())));
}

}  // namespace
