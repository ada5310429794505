// Pages run by the page host in-process: text and script, request values, code pages both ways,
// the objects' conversions through a real component module, errors, limits and the sandbox.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>

#include "pelloq/tests/pelloq_test_server.h"
#include "platform/com/loader.h"
#include "platform/core/code_page.h"
#include "servers/materialserver/pages/asp_page_host.h"
#include "servers/support/tests/fake_time.h"
#include "tesslink/tesslink.h"
#include "testing/temp_dir.h"

namespace materialserver::pages {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The engine wants an application object, as the server makes one.
class QtApplication : public ::testing::Environment {
 public:
  // Created before any test builds a PageHost, including the tests in engine_pool_test.cpp. argc
  // and argv are static because QCoreApplication keeps references to them for as long as it lives.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "page_host_test";
    static char* argv[] = {name, nullptr};
    m_application = std::make_unique<QCoreApplication>(argc, argv);
  }
  // Destroyed after the last test, before static objects go away.
  void TearDown() override { m_application.reset(); }

 private:
  std::unique_ptr<QCoreApplication> m_application;
};
// Registered during static initialization so gtest runs it around every test. gtest takes
// ownership of the object, and the variable exists only for its initializer.
[[maybe_unused]] ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

// The parts of a request that a table row varies. Everything else is fixed in PageHostTest::Run,
// and the method defaults to GET.
struct Ask {
  std::string method = "GET";
  std::string query;
  std::string body;
  std::string contentType;
  std::string cookies;
};

Ask Query(std::string query) {
  Ask ask;
  ask.query = std::move(query);
  return ask;
}
// The query is sent along with the POST, so a test can check that Form and QueryString read
// separate sources.
Ask Post(std::string body, std::string contentType, std::string query = "") {
  Ask ask;
  ask.method = "POST";
  ask.body = std::move(body);
  ask.contentType = std::move(contentType);
  ask.query = std::move(query);
  return ask;
}

class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the COM test module and the Pelloq module so Server.CreateObject finds their
    // classes. The test stops here if either registration fails.
    ASSERT_EQ(platform::com::CallRegisterServer(COM_TEST_MODULE_PATH), platform::com::S_OK);
    ASSERT_EQ(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH), platform::com::S_OK);
    // Pages read this through Application(...). SessionLogoutTest replaces the address with its
    // own database server's.
    m_options.application["DatabaseServer"] = "127.0.0.1";
    m_options.siteFolder = m_home / "www";
  }

  PageReply Run(std::string_view page, const Ask& ask = {}) {
    const fs::path file = m_home / "www" / "t.asp";
    WriteFileBytes(file, page);
    PageRequest request;
    request.method = ask.method;
    request.scriptName = "/demo/t.asp";
    request.queryString = ask.query;
    request.body = ask.body;
    request.contentType = ask.contentType;
    request.cookies = ask.cookies;
    request.remoteAddress = "127.0.0.9";
    request.serverName = "school.example";
    request.serverPort = 8080;
    // The host is made on the first Run only, so a test may change m_options before that call.
    // Later changes do not reach a host that already exists, which is why some tests rebuild
    // m_host themselves.
    if (!m_host) m_host = std::make_unique<PageHost>(m_options);
    return m_host->Run(request, file);
  }

  TempDir m_home;
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  // With no value here, a page without a CODEPAGE directive writes GB18030, the charset the
  // code-page test expects for such pages.
  ScopedEnv m_codePage{"QELDA_ANSI_CODEPAGE", std::nullopt};
  PageHostOptions m_options;
  std::unique_ptr<PageHost> m_host;
};

// Some rows need a trace. In "if without braces", the text block "no" becomes a statement governed
// by the if, so only "yes" is written. A function defined in a later block can be called earlier,
// so all blocks form one script. Response.Write of undefined and null writes nothing.
TEST_F(PageHostTest, TextExpressionsStatementsAndRequestValues) {
  const struct {
    const char* name;
    const char* page;
    Ask ask;
    const char* body;
  } rows[] = {
      {"text only", "<p>a & b</p>\n", {}, "<p>a & b</p>\n"},
      {"expression", "x=<%= 6 * 7 %>.", {}, "x=42."},
      {"statements around text",
       "<% for (var i = 0; i < 3; i++) { %>[<%= i %>]<% } %>",
       {},
       "[0][1][2]"},
      {"if without braces", "<% if (false) %>no<% ; %>yes", {}, "yes"},
      {"functions defined later",
       "<%= twice(4) %><% function twice(n) { return n * 2; } %>",
       {},
       "8"},
      {"Response.Write of undefined and null",
       "<% Response.Write(undefined); "
       "Response.Write(null); Response.Write(true) %>",
       {},
       "true"},
      {"query values",
       "<%= Request.QueryString(\"a\") %>|<%= Request.QueryString(\"B\") %>|"
       "<%= typeof Request.QueryString(\"none\") %>|<%= Request.QueryString() %>",
       Query("a=1+2&b=x&b=y"), "1 2|x, y|undefined|a=1+2&b=x&b=y"},
      {"posted form", "<%= Request.Form(\"user\") %>/<%= Request.QueryString(\"user\") %>",
       Post("user=teacher", "application/x-www-form-urlencoded; charset=GBK", "user=q"),
       "teacher/q"},
      {"a body of another type is no form", "<%= typeof Request.Form(\"user\") %>",
       Post("user=teacher", "text/plain"), "undefined"},
      {"server variables",
       "<%= Request.ServerVariables(\"REMOTE_ADDR\") %> "
       "<%= Request.ServerVariables(\"request_method\") %> "
       "<%= Request.ServerVariables(\"QUERY_STRING\") %> "
       "<%= Request.ServerVariables(\"SERVER_NAME\") %> "
       "<%= Request.ServerVariables(\"SCRIPT_NAME\") %> "
       "[<%= Request.ServerVariables(\"NO_SUCH\") %>]",
       Query("p=1"), "127.0.0.9 GET p=1 school.example /demo/t.asp []"},
      {"application values",
       "<%= Application(\"DatabaseServer\") %> "
       "<%= Application(\"databaseserver\") %> "
       "<%= typeof Application(\"Other\") %>",
       {},
       "127.0.0.1 127.0.0.1 undefined"},
      {"HTMLEncode",
       "<%= Server.HTMLEncode(\"<a href='x'>\\\"&\") %>",
       {},
       "&lt;a href=&#39;x&#39;&gt;&quot;&amp;"},
      {"URLEncode in the page's code page",
       "<%@ CODEPAGE=936 %><%= Server.URLEncode(\"a b/\\u6625~\") %>",
       {},
       "a+b%2F%B4%BA~"},
      {"End stops the script", "a<% Response.End(); %>b<% Response.Write(\"c\") %>", {}, "a"},
  };
  // Traces for two rows. In "query values", '+' decodes to a space, "B" finds b regardless of
  // case, a repeated b is joined as "x, y", a missing name is undefined, and QueryString() gives
  // the raw query. Under CODEPAGE=936, URLEncode turns the space into '+', '/' into %2F and the
  // Chinese character into its two GBK bytes, and leaves '~' as it is.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page, row.ask);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, row.body);
  }
}

// The reply's charset follows the directive: 936 gives GBK, 65001 utf-8, 950 Big5. In the
// text-block row, the bytes of 表 sit inside a script string literal; read one byte at a time, its
// trailing 0x5C would escape the closing quote, so the page compiles only when read as GBK. A
// character GBK lacks (a surrogate pair counts as one) becomes one '?', and so does the lone byte
// %FF.
TEST_F(PageHostTest, CodePagesDecodeRequestsAndEncodeWhatThePageWrites) {
  const struct {
    const char* name;
    std::string page;
    std::string query;
    std::string body;
    const char* contentType;
  } rows[] = {
      // 春 is B4 BA in GBK and E6 98 A5 in UTF-8; 表 in GBK ends in 0x5C.
      {"GBK parameter back to GBK",
       "<%@ CODEPAGE=936 %><%= Request.QueryString(\"t\") %>|"
       "<%= Request.QueryString(\"t\").length %>",
       "t=%B4%BA%B1%ED", "\xB4\xBA\xB1\xED|2", "text/html; charset=GBK"},
      {"GBK text block as it stands", "<%@ CODEPAGE=936 %>\xB4\xBA<%= \"\xB1\xED\" %>", "",
       "\xB4\xBA\xB1\xED", "text/html; charset=GBK"},
      {"UTF-8 page", "<%@ CODEPAGE=65001 %><%= Request.QueryString(\"t\") + \"\xE6\x98\xA5\" %>",
       "t=%E6%98%A5", "\xE6\x98\xA5\xE6\x98\xA5", "text/html; charset=utf-8"},
      {"Big5 page", "<%@ CODEPAGE=950 %><%= \"\\u4e2d\" %>", "", "\xA4\xA4",
       "text/html; charset=Big5"},
      {"a character GBK lacks becomes ?", "<%@ CODEPAGE=936 %><%= \"a\\u0e01b\\ud83d\\ude00c\" %>",
       "", "a?b?c", "text/html; charset=GBK"},
      {"bytes that are no GBK text", "<%@ CODEPAGE=936 %><%= Request.QueryString(\"t\") %>",
       "t=%FF", "?", "text/html; charset=GBK"},
      {"no directive: the ANSI code page", "<%= \"\\u6625\" %>", "", "\xB4\xBA",
       "text/html; charset=GB18030"},
      {"the page's own content type and charset",
       "<% Response.ContentType = \"text/plain\"; Response.Charset = \"gb2312\"; %>x", "", "x",
       "text/plain; charset=gb2312"},
  };
  // Every row runs as a GET. Rows with an empty query test only what the page writes.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page, Query(row.query));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, row.body);
    EXPECT_EQ(reply.contentType, row.contentType);
  }
}

TEST_F(PageHostTest, RedirectAndHeaders) {
  PageReply reply =
      Run("a<% Response.AddHeader(\"Cache-Control\", \"no-store\"); "
          "Response.Redirect(\"/demo/login.asp?u=\\u6625\"); %>b");
  // The Location value is percent-encoded as UTF-8, even though this page has no directive and so
  // writes in GB18030. The page's own "a" and "b" are replaced by a body the host writes.
  EXPECT_EQ(reply.status, 302);
  EXPECT_THAT(reply.headers, ::testing::Contains(std::pair<std::string, std::string>(
                                 "Location", "/demo/login.asp?u=%E6%98%A5")));
  EXPECT_THAT(reply.headers, ::testing::Contains(
                                 std::pair<std::string, std::string>("Cache-Control", "no-store")));
  // What the page wrote before is dropped.
  EXPECT_THAT(reply.body, ::testing::StartsWith("<html>"));

  // Header values cannot carry a second header.
  reply = Run("<% Response.Redirect(\"/x\\r\\nSet-Cookie: a=b\"); %>");
  // A CR LF in the redirect address, a bare LF in AddHeader and a CR LF in ContentType each stop
  // the page with 500. None of them gets a second header into the reply.
  EXPECT_EQ(reply.status, 500);
  EXPECT_THAT(reply.body, HasSubstr("Response.Redirect needs an address without control"));
  reply = Run("<% Response.AddHeader(\"X-A\", \"1\\nX-B: 2\"); %>");
  EXPECT_EQ(reply.status, 500);
  reply = Run("<% Response.ContentType = \"text/html\\r\\nX: y\"; %>");
  EXPECT_EQ(reply.status, 500);
}

TEST_F(PageHostTest, ErrorsGiveA500PageWithThePageNameAndLine) {
  const struct {
    const char* name;
    const char* page;
    std::vector<const char*> shown;
  } rows[] = {
      {"script error",
       "<p>\n<% var a = 1;\nmissing(); %>",
       {"/demo/t.asp, line 3", "ReferenceError: missing is not defined"}},
      {"syntax error", "\n\n<% var = ; %>", {"/demo/t.asp, line 3", "SyntaxError"}},
      {"thrown by the page",
       "<%\n\n throw new Error(\"no such material\"); %>",
       {"line 3", "no such material"}},
      {"another language",
       "<%@ LANGUAGE=\"VBScript\" %><% Response.Write \"x\" %>",
       {"the page is written in VBScript; this server runs pages written in JScript only"}},
      {"unknown code page", "<%@ CODEPAGE=1234 %>x", {"CODEPAGE=1234 is not a known code page"}},
      {"unclosed block", "a\n<% b", {"line 2", "a &lt;% block is not closed with %&gt;"}},
      {"brace left open", "<%\nif (true) {\n%>x\n", {"/demo/t.asp, line 3", "SyntaxError"}},
      {"unknown class",
       "<%\nServer.CreateObject(\"No.Such\"); %>",
       {"line 2", "Server.CreateObject(&quot;No.Such&quot;): no such class is registered"}},
      {"no ProgID", "<% Server.CreateObject(\"\"); %>", {"Server.CreateObject needs a ProgID"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
    for (const char* text : row.shown) EXPECT_THAT(reply.body, HasSubstr(text));
    // Never the server's own paths.
    EXPECT_THAT(reply.body, Not(HasSubstr(m_home.Path().string())));
  }
}

// Add and Half carry numbers both ways: 5 halved comes back as 2.5. The name set with a Chinese
// character comes back in the page's code page, GB18030 here because the page has no directive. A
// member the object lacks reads as undefined instead of raising an error.
TEST_F(PageHostTest, AutomationObjectsConvertValuesBothWays) {
  // The calculator of the COM layer's test module: TypeOf reports the VARIANT type it received.
  const PageReply reply =
      Run("<% var c = Server.CreateObject(\"QeldaTest.Calculator\"); %>"
          "<%= c.Add(40, 2) %>|<%= c.TypeOf(7) %>|<%= c.TypeOf(2.5) %>|<%= c.TypeOf(\"t\") %>|"
          "<%= c.TypeOf(true) %>|<%= c.TypeOf(null) %>|<%= c.TypeOf(undefined) %>|"
          "<%= c.TypeOf(c) %>|<%= c.Half(5) %>|<% c.Name = \"\\u6625 calc\"; %><%= c.Name %>|"
          "<%= c.Join(\"a\", \"b\", true) %>|<%= typeof c.NoSuchMember %>|<%= c.Calls %>|"
          "<%= \"v\" + c %>");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // VT_I4 3, VT_R8 5, VT_BSTR 8, VT_BOOL 11, VT_NULL 1, VT_EMPTY 0, VT_DISPATCH 9.
  EXPECT_EQ(reply.body, "42|3|5|8|11|1|0|9|2.5|\xB4\xBA calc|AB|undefined|1|v1");
}

// A failing member becomes an Error whose message is "ProgID.Member: text". The page catches
// Fail's error and goes on, so the 500 comes from Add's wrong argument count, uncaught on the
// page's third line.
TEST_F(PageHostTest, FailingMembersBecomeScriptErrorsThePageCanCatch) {
  PageReply reply =
      Run("<% var c = Server.CreateObject(\"QeldaTest.Calculator\");\n"
          "try { c.Fail(-2147467259); } catch (e) { Response.Write(\"caught: \" + e.message); }\n"
          "c.Add(1); %>");
  EXPECT_EQ(reply.status, 500);
  EXPECT_THAT(reply.body, HasSubstr("line 3"));
  EXPECT_THAT(reply.body, HasSubstr("QeldaTest.Calculator.Add: wrong number of arguments"));
  reply =
      Run("<% var c = Server.CreateObject(\"QeldaTest.Calculator\");\n"
          "try { c.Fail(-2147467259); } catch (e) { Response.Write(e.message); } %>");
  EXPECT_EQ(reply.body, "QeldaTest.Calculator.Fail: asked to fail");
  // An object literal is not a value the conversion accepts, so the call fails and the message
  // lists the accepted kinds.
  reply = Run("<% var c = Server.CreateObject(\"QeldaTest.Calculator\"); c.Add({}, 1); %>");
  EXPECT_THAT(reply.body, HasSubstr("only numbers, texts, truth values, null, undefined and "
                                    "automation objects"));
}

TEST_F(PageHostTest, ObjectsAreReleasedWhenThePageEndsWhateverTheScriptKeeps) {
  // DllCanUnloadNow answers S_OK only while none of the module's objects is alive, so it shows
  // whether the host released every object a page made. This dlopen is paired with the dlclose at
  // the end.
  void* module = dlopen(COM_TEST_MODULE_PATH, RTLD_NOW);
  ASSERT_NE(module, nullptr);
  const auto canUnload =
      reinterpret_cast<platform::com::DllCanUnloadNowFunction>(dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  const struct {
    const char* name;
    const char* page;
  } rows[] = {
      {"kept in globals",
       "<% var a = Server.CreateObject(\"QeldaTest.Calculator\"); "
       "var b = Server.CreateObject(\"QeldaTest.Calculator\"); a.Keep(b); %>"},
      {"ended by an error", "<% var a = Server.CreateObject(\"QeldaTest.Calculator\"); boom(); %>"},
      {"ended by the time limit",
       "<% var a = Server.CreateObject(\"QeldaTest.Calculator\"); "
       "while (true) {} %>"},
  };
  // 300 ms lets the third row's endless loop end quickly. The other rows end by themselves.
  m_options.limits.timeLimit = std::chrono::milliseconds(300);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows cover two objects that hold each other and are kept in globals, a script error, and
    // a stop by the time limit. After each row the module must have no live objects.
    Run(row.page);
    EXPECT_EQ(canUnload(), platform::com::S_OK) << "objects of the page are still alive";
  }
  // A script that reaches an object after the page gave it up gets an error, not a crash.
  const PageReply reply =
      Run("<% var a = Server.CreateObject(\"QeldaTest.Calculator\"); %>"
          "<%= a.Add(1, 1) %>");
  EXPECT_EQ(reply.body, "2");
  dlclose(module);
}

TEST_F(PageHostTest, PelloqObjectsGetThePageContext) {
  // No database server listens on this address: the login fails in the transport, which shows
  // that Login found the visitor's address through OnStartPage (without it, nothing is sent and
  // no number comes back).
  const PageReply reply =
      Run("<% var conn = Server.CreateObject(\"Pelloq.connection\");\n"
          "var link = conn.Login(\"127.251.7.3\", \"teacher\", \"x\");\n"
          "var rs = Server.CreateObject(\"Pelloq.recordset\");\n"
          "rs.QueryID = \"4,12,0\"; %>"
          "<%= typeof link %> <%= link < 0 %> <%= rs.RecordCount %> <%= rs.QueryID %> "
          "<%= rs.ReadBulkRecord(0, 20, \"\", rs.QueryID) %> <%= conn.ErrorMessageE(-5005) %>");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The page has no directive, so ErrorMessageE's text comes back in GB18030, and the expected
  // message is converted to match.
  EXPECT_EQ(reply.body,
            "number true 12 4,12,0 -7001 " +
                platform::ConvertText("用户密码错误,请注意大小写,重新输入密码", "UTF-8", "GB18030")
                    .value());
}

TEST_F(PageHostTest, LimitsStopRunawayPages) {
  m_options.limits.timeLimit = std::chrono::milliseconds(300);
  // 1 << 20 bytes is the 1 MiB named in the message. The 300 ms time limit appears as "0.3 s".
  m_options.maxResponseBytes = 1 << 20;
  const struct {
    const char* name;
    const char* page;
    const char* shown;
  } rows[] = {
      {"endless loop", "<% while (true) {} %>",
       "the page ran longer than its time limit of 0.3 s and was stopped"},
      {"endless loop in a catch-all", "<% for (;;) { try { while (true) {} } catch (e) {} } %>",
       "the page ran longer than its time limit"},
      {"endless recursion", "<% function f() { return f() + 1; } f(); %>", "RangeError"},
      {"too much output",
       "<% var s = new Array(1025).join(\"x\"); for (;;) { Response.Write(s); Response.Flush(); } "
       "%>",
       "the page wrote more than 1 MiB"},
  };
  // "too much output" joins 1025 empty slots into 1024 x's per write, so 1024 writes reach exactly
  // 1 MiB and the 1025th passes it; Flush does not reset the count. The loop inside a catch-all
  // shows the page cannot catch the stop. Endless recursion ends as a RangeError from the stack
  // limit, not from the time limit.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page);
    EXPECT_EQ(reply.status, 500);
    EXPECT_THAT(reply.body, HasSubstr(row.shown));
  }
  // The host runs pages normally afterwards.
  EXPECT_EQ(Run("<%= 1 + 1 %>").body, "2");
}

TEST_F(PageHostTest, PagesPastTheirHeapLimitAreStoppedAndPagesUnderItAreNot) {
  // 24 << 20 bytes is the 24 MiB named in the message.
  m_options.limits.heapLimitBytes = uint64_t{24} << 20;
  const struct {
    const char* name;
    const char* page;
  } stopped[] = {
      {"big array", "<% var a = []; for (var i = 0; ; i++) a.push(i); %>"},
      {"string doubling",
       "<% var s = 'x'; for (;;) { s = s + s; Response.Write(s.charAt(s.length - 1) ? '' : ''); } "
       "%>"},
      {"many objects",
       "<% var keep = []; for (var i = 0; ; i++) keep.push({n: i, t: 'k' + i}); %>"},
      {"held in a catch-all",
       "<% var keep = []; for (;;) { try { for (;;) keep.push([keep.length]); } catch (e) {} } %>"},
  };
  // Each row grows its heap without end in a different way. The last row retries after every
  // caught error, and it is still stopped with 500.
  for (const auto& row : stopped) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page);
    EXPECT_EQ(reply.status, 500);
    EXPECT_THAT(reply.body, HasSubstr("/demo/t.asp"));
    EXPECT_THAT(reply.body, HasSubstr("memory limit of 24 MiB"));
  }
  // Below the limit, and after the heavy pages: untouched. Garbage of a page does not count
  // against the next one.
  EXPECT_EQ(
      Run("<% var a = []; for (var i = 0; i < 400000; i++) a.push(i); %><%= a.length %>").body,
      "400000");
  // A page of 400000 numbers, run right after the four stopped pages, still completes.
  EXPECT_EQ(Run("<%= 6 * 7 %>").body, "42");
}

TEST_F(PageHostTest, OtherPagesAreServedWhileOneAllocatesPastItsLimit) {
  m_options.limits.heapLimitBytes = uint64_t{64} << 20;
  // The host is made here, before the thread starts, because both threads call m_host->Run
  // directly. Leaving it to Run() could let two threads make it at once.
  m_host = std::make_unique<PageHost>(m_options);
  const fs::path hog = m_home / "www" / "hog.asp";
  const fs::path quick = m_home / "www" / "quick.asp";
  // Grows slowly enough that the quick pages run while it does.
  WriteFileBytes(
      hog, "<% var keep = []; for (;;) { keep.push(new Array(64).join('h') + keep.length); } %>");
  WriteFileBytes(quick,
                 "<% var a = []; for (var i = 0; i < 1000; i++) a.push({i: i}); %><%= a.length %>");
  // Both threads read this one request, and nothing writes to it after they start. Its scriptName
  // names the hog page for the quick page too.
  PageRequest request;
  request.method = "GET";
  request.scriptName = "/hog.asp";
  std::atomic<bool> hogDone{false};
  PageReply hogReply;
  std::thread hogThread([&] {
    hogReply = m_host->Run(request, hog);
    hogDone = true;
  });
  int servedWhileHogRan = 0;
  // Runs quick pages until the hog is stopped. A quick page counts only if the hog was still
  // running when it finished.
  while (!hogDone.load()) {
    if (m_host->Run(request, quick).body == "1000" && !hogDone.load()) ++servedWhileHogRan;
  }
  hogThread.join();
  EXPECT_GT(servedWhileHogRan, 0);
  EXPECT_EQ(hogReply.status, 500);
  EXPECT_THAT(hogReply.body, HasSubstr("memory limit of 64 MiB"));
  // Once the hog is stopped, the host goes on serving.
  EXPECT_EQ(m_host->Run(request, quick).body, "1000");
}

TEST_F(PageHostTest, PagesReachNoFilesOrProgramsOfTheirOwn) {
  // None of these names exist for a page: Qt's global, network requests, module loading, console
  // output and Server.MapPath.
  const PageReply reply = Run(
      "<%= typeof Qt %> <%= typeof XMLHttpRequest %> <%= typeof require %> "
      "<%= typeof console %> <%= typeof print %> <%= typeof load %> <%= typeof Server.MapPath %>");
  EXPECT_EQ(reply.body, "undefined undefined undefined undefined undefined undefined undefined");
  // Modules would read files: the page's script is no module.
  EXPECT_EQ(Run("<% import(\"/etc/passwd\"); %>").status, 500);
}

TEST_F(PageHostTest, OtherPagesAreServedWhileOneLoops) {
  m_options.limits.timeLimit = std::chrono::milliseconds(1500);
  // The host is made before the thread for the same reason as in the heap test: both threads call
  // m_host->Run directly.
  m_host = std::make_unique<PageHost>(m_options);
  const fs::path loop = m_home / "www" / "loop.asp";
  const fs::path quick = m_home / "www" / "quick.asp";
  WriteFileBytes(loop, "<% for (;;) {} %>");
  WriteFileBytes(quick, "<%= 6 * 7 %>");
  PageRequest request;
  request.method = "GET";
  request.scriptName = "/loop.asp";
  std::atomic<bool> loopDone{false};
  PageReply looped;
  std::thread runaway([&] {
    looped = m_host->Run(request, loop);
    loopDone = true;
  });
  // Five quick pages must finish within the loop's 1.5 s. loopDone still being false proves they
  // did not wait for the loop.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m_host->Run(request, quick).body, "42");
  EXPECT_FALSE(loopDone.load()) << "the quick pages waited for the loop";
  runaway.join();
  EXPECT_EQ(looped.status, 500);
  EXPECT_THAT(looped.body, HasSubstr("time limit of 1.5 s"));
}

// Collects every Set-Cookie header in the order sent, since one reply can carry several.
std::vector<std::string> SetCookies(const PageReply& reply) {
  std::vector<std::string> cookies;
  for (const auto& [name, value] : reply.headers)
    if (name == "Set-Cookie") cookies.push_back(value);
  return cookies;
}

// The session cookie follows another cookie, so the host must pick it out of the list by name.
Ask WithCookie(const std::string& cookie) {
  Ask ask;
  ask.cookies = "theme=dark; QELDA_SESSION=" + cookie;
  return ask;
}

// Session names are matched regardless of case (User, USER), += reads and writes through Session,
// and setting a value to undefined removes it.
TEST_F(PageHostTest, SessionKeepsTextsNumbersAndTruthValuesForTheVisitor) {
  const PageReply first =
      Run("<%@ CODEPAGE=65001 %><% Session(\"user\") = \"张老师\"; Session(\"n\") = 3; "
          "Session(\"n\") += 1; Session(\"ok\") = true; Session(\"gone\") = 1; "
          "Session(\"gone\") = undefined; %><%= Session(\"User\") %>");
  EXPECT_EQ(first.body, "张老师");
  ASSERT_EQ(SetCookies(first).size(), 1u);
  const std::string cookie = SetCookies(first)[0];
  EXPECT_THAT(cookie, MatchesRegex("QELDA_SESSION=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Lax"));
  // "QELDA_SESSION=" is 14 characters long, so the id's 32 hex digits start at offset 14.
  const std::string id = cookie.substr(14, 32);

  const char* const kReadAll =
      "<%@ CODEPAGE=65001 %><%= Session(\"USER\") %> <%= Session(\"n\") %> "
      "<%= Session(\"ok\") === true %> <%= typeof Session(\"gone\") %>";
  const PageReply again = Run(kReadAll, WithCookie(id));
  EXPECT_EQ(again.body, "张老师 4 true undefined");
  EXPECT_THAT(SetCookies(again), ::testing::IsEmpty()) << "the visitor already has the cookie";

  // Another visitor, a forged id, or none: nothing of it.
  const struct {
    const char* name;
    Ask ask;
  } strangers[] = {
      {"no cookie", Ask()},
      {"unknown id", WithCookie("0123456789abcdef0123456789abcdef")},
      {"malformed id", WithCookie(id + "0")},
  };
  for (const auto& row : strangers) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(kReadAll, row.ask);
    // Without the session, user and n both print empty, which leaves the two leading spaces of "
    // false undefined".
    EXPECT_EQ(reply.body, "  false undefined");
    EXPECT_THAT(SetCookies(reply), ::testing::IsEmpty()) << "pages that keep nothing set none";
  }
  // Keeping a value under a forged id starts a session with a new id.
  const PageReply forged = Run("<% Session(\"x\") = 1; %>", WithCookie(std::string(32, 'a')));
  ASSERT_EQ(SetCookies(forged).size(), 1u);
  EXPECT_THAT(SetCookies(forged)[0], Not(HasSubstr(std::string(32, 'a'))));
}

TEST_F(PageHostTest, SessionRefusesObjectsAndValuesPastItsSize) {
  // Allows 4096 bytes per session. The "too large" row's text of 4999 x's is over it.
  m_options.sessions.maxBytesPerSession = 4096;
  const struct {
    const char* name;
    const char* page;
    const char* shown;
  } rows[] = {
      {"object", "<% Session(\"o\") = {a: 1}; %>",
       "Session keeps texts, numbers and truth values, not objects"},
      {"array", "<%\nSession(\"a\") = [1, 2];\n%>", "line 2"},
      {"function", "<% Session(\"f\") = function () {}; %>", "not objects"},
      {"automation object", "<% Session(\"c\") = Server.CreateObject(\"Pelloq.connection\"); %>",
       "not objects"},
      {"too large", "<% Session(\"big\") = new Array(5000).join(\"x\"); %>",
       "the visitor's session cannot hold this much"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page);
    EXPECT_EQ(reply.status, 500);
    EXPECT_THAT(reply.body, HasSubstr(row.shown));
  }
  // The page catches the refusal and goes on.
  EXPECT_EQ(Run("<% try { Session(\"o\") = {}; } catch (e) { Response.Write(e.name); } %>").body,
            "TypeError");
}

TEST_F(PageHostTest, AbandonForgetsTheSessionWhenThePageEnds) {
  const PageReply started = Run("<% Session(\"user\") = \"teacher\"; %>");
  ASSERT_EQ(SetCookies(started).size(), 1u);
  const std::string id = SetCookies(started)[0].substr(14, 32);
  const PageReply abandoned =
      Run("<% Session.Abandon(); %><%= Session(\"user\") %>", WithCookie(id));
  EXPECT_EQ(abandoned.body, "teacher") << "values stay readable until the page ends";
  EXPECT_THAT(SetCookies(abandoned),
              ::testing::ElementsAre("QELDA_SESSION=; Max-Age=0; Path=/; HttpOnly; SameSite=Lax"));
  EXPECT_EQ(Run("<%= typeof Session(\"user\") %>", WithCookie(id)).body, "undefined");
  // Keeping a value after abandoning starts a session with a new id; the old one is gone.
  const PageReply before = Run("<% Session(\"user\") = \"guest\"; %>");
  const std::string oldId = SetCookies(before).at(0).substr(14, 32);
  // Abandon runs twice in one page. The visitor ends up with one cookie, holding the last id, and
  // that session keeps "admin" while the old id keeps nothing.
  const PageReply renewed =
      Run("<% Session.Abandon(); Session(\"user\") = \"teacher\"; Session.Abandon(); "
          "Session(\"user\") = \"admin\"; %>",
          WithCookie(oldId));
  ASSERT_EQ(SetCookies(renewed).size(), 1u);
  const std::string newId = SetCookies(renewed)[0].substr(14, 32);
  EXPECT_NE(newId, oldId);
  EXPECT_EQ(Run("<%= typeof Session(\"user\") %>", WithCookie(oldId)).body, "undefined");
  EXPECT_EQ(Run("<%= Session(\"user\") %>", WithCookie(newId)).body, "admin");
  // A page that fails after keeping a value still hands out the cookie.
  const PageReply failed = Run("<% Session(\"a\") = 1; nonsense(); %>");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(SetCookies(failed).size(), 1u);
}

// A database login a session holds (Session.OnEnd with the component's LogoutLink) is logged out
// when the session is abandoned or idles out, with the stand-in database server and a clock the
// test moves.
class SessionLogoutTest : public PageHostTest {
 protected:
  void SetUp() override {
    // The base SetUp registers the modules first. These options replace its DatabaseServer and
    // must be set before the first Run makes the host. The fake clock decides when a session
    // counts as idle, and the tests end idle sessions themselves through EndIdleSessions.
    PageHostTest::SetUp();
    ASSERT_FALSE(m_database.Address().empty()) << m_database.Failure();
    m_options.application["DatabaseServer"] = m_database.Address();
    m_options.clock = &m_clock;
    m_options.idleSessionSweep = std::chrono::seconds(0);
  }
  // Logs in from a page whose session keeps the link; returns the link and the session cookie.
  std::pair<int32_t, std::string> LogIn(const Ask& ask = {}) {
    // LoginE takes the visitor's address first. Session.OnEnd records a call to
    // Pelloq.connection's LogoutLink with host and link, made when the session ends.
    const PageReply reply =
        Run("<% var host = Application(\"DatabaseServer\");\n"
            "var link = Server.CreateObject(\"Pelloq.connection\").LoginE(\"127.0.0.9\", host,\n"
            "    \"teacher\", \"" +
                std::string(pelloq::testing::TestDatabaseServer::kDemoPassword) +
                "\");\n"
                "Session(\"link\") = link;\n"
                "Session.OnEnd(\"Pelloq.connection\", \"LogoutLink\", host, link); %><%= link %>",
            ask);
    EXPECT_EQ(reply.status, 200) << reply.body;
    const std::vector<std::string> cookies = SetCookies(reply);
    // atoi gives 0 for a body that is not a number, and the callers' ASSERT_GT on the link catches
    // that. The id is empty when the reply set no cookie, as when the request already carried a
    // session.
    return {std::atoi(reply.body.c_str()), cookies.empty() ? "" : cookies[0].substr(14, 32)};
  }
  bool IsLive(int32_t link) {
    return QRV_CLIENT_IsLinkIdValid(m_database.Address().c_str(), link) != 0;
  }

  server_support::testing::FakeClock m_clock;
  // Declared in the derived class, so it is built after the base's m_home, whose folder it uses.
  pelloq::testing::TestDatabaseServer m_database{QELDA_DBSERVER_PATH, m_home / "db"};
};

TEST_F(SessionLogoutTest, AbandonLogsTheSessionsLoginOutAtOnce) {
  const auto [link, id] = LogIn();
  ASSERT_GT(link, 0);
  ASSERT_TRUE(IsLive(link));
  const PageReply abandoned =
      Run("<% Session.Abandon(); %><%= Session(\"link\") %>", WithCookie(id));
  EXPECT_EQ(abandoned.body, std::to_string(link)) << "the values stay readable";
  EXPECT_FALSE(IsLive(link));
  // A session that logged in twice holds both logins, and abandoning it ends both.
  const auto [first, session] = LogIn();
  // The second login goes into the same session, which then holds two OnEnd calls. Abandon makes
  // both of them.
  const int32_t second = LogIn(WithCookie(session)).first;
  EXPECT_TRUE(IsLive(first)) << "a second login does not end the first by itself";
  const PageReply relogin = Run("<% Session.Abandon(); %>", WithCookie(session));
  EXPECT_EQ(relogin.status, 200);
  EXPECT_FALSE(IsLive(first));
  EXPECT_FALSE(IsLive(second));
}

TEST_F(SessionLogoutTest, AnIdleSessionLogsItsLoginOutWhenItEnds) {
  const auto [link, id] = LogIn();
  ASSERT_GT(link, 0);
  // Advance counts seconds. At 20·60 − 1 = 1199 s of idleness the session still lives; one more
  // second makes 1200 s, which ends it and logs its link out.
  m_clock.Advance(20 * 60 - 1);
  m_host->EndIdleSessions();
  EXPECT_TRUE(IsLive(link));
  m_clock.Advance(1);
  m_host->EndIdleSessions();
  EXPECT_FALSE(IsLive(link));
  // The id of the ended session no longer finds any values.
  EXPECT_EQ(Run("<%= typeof Session(\"link\") %>", WithCookie(id)).body, "undefined");
}

TEST_F(SessionLogoutTest, OnEndTakesOnlyPlainValues) {
  const struct {
    const char* name;
    const char* page;
    const char* error;
  } rows[] = {
      {"no method", "<% Session.OnEnd(\"Pelloq.connection\"); %>", "needs a ProgID and a method"},
      {"object argument", "<% Session.OnEnd(\"Pelloq.connection\", \"LogoutLink\", {}); %>",
       "not objects"},
      {"undefined argument",
       "<% Session.OnEnd(\"Pelloq.connection\", \"LogoutLink\", undefined); %>",
       "texts, numbers and truth values"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page);
    EXPECT_EQ(reply.status, 500);
    EXPECT_THAT(reply.body, HasSubstr(row.error));
  }
  // A call that cannot be made (no such class) is skipped; the session still ends.
  const PageReply kept = Run("<% Session.OnEnd(\"No.Such\", \"Nothing\", 1); %>");
  const std::string id = SetCookies(kept).at(0).substr(14, 32);
  EXPECT_EQ(Run("<% Session.Abandon(); %>ok", WithCookie(id)).body, "ok");
}

TEST_F(PageHostTest, RequestShorthandLooksInQueryFormCookiesThenServerVariables) {
  // Request(name) looks in the query, then the form, then the cookies, then the server variables.
  // b is in both query and form, and the query wins. remote_addr falls through to the server
  // variable, found regardless of case. The cookie d is percent-decoded in the page's code page.
  // Request.Cookies matches names with case, so "C" is undefined there.
  Ask ask = Post("b=form&f=form", "application/x-www-form-urlencoded", "a=query&b=query");
  ask.cookies = "c=cookie; d=%E4%BD%A0%20x; QELDA_SESSION=0123456789abcdef0123456789abcdef";
  const PageReply reply =
      Run("<%@ CODEPAGE=65001 %><%= Request(\"a\") %> <%= Request(\"B\") %> <%= Request(\"c\") %> "
          "<%= Request(\"d\") %> <%= Request(\"remote_addr\") %> <%= typeof Request(\"none\") %> "
          "<%= Request.Cookies(\"c\") %> <%= typeof Request.Cookies(\"C\") %> "
          "<%= Request.QueryString() %> <%= Request.Form(\"f\") %>",
          ask);
  EXPECT_EQ(reply.body,
            "query query cookie 你 x 127.0.0.9 undefined cookie undefined a=query&b=query form");
}

TEST_F(PageHostTest, ResponseCookiesAreEncodedAndSafe) {
  // Setting "lang" twice sends one cookie with the last value, in the first one's place. Values
  // are percent-encoded byte for byte in the page's code page, so the GBK bytes D5 C5 become
  // %D5%C5, and ';', CR, LF, ':' and '=' can no longer split or end the header.
  const PageReply reply =
      Run("<%@ CODEPAGE=936 %><% Response.Cookies(\"lang\") = \"zh\"; "
          "Response.Cookies(\"name\") = \"\xD5\xC5 a;b\\r\\nSet-Cookie: x=1\"; "
          "Response.Cookies(\"lang\") = \"en\"; %>ok");
  EXPECT_EQ(reply.body, "ok");
  EXPECT_THAT(SetCookies(reply),
              ::testing::ElementsAre("lang=en; Path=/; HttpOnly; SameSite=Lax",
                                     "name=%D5%C5%20a%3Bb%0D%0ASet-Cookie%3A%20x%3D1; Path=/; "
                                     "HttpOnly; SameSite=Lax"));
  const struct {
    const char* name;
    const char* page;
  } refused[] = {
      {"the session cookie", "<% Response.Cookies(\"qelda_session\") = \"x\"; %>"},
      {"attributes in the name", "<% Response.Cookies(\"a; Domain=evil\") = \"x\"; %>"},
      {"empty name", "<% Response.Cookies(\"\") = \"x\"; %>"},
      {"too many", "<% for (var i = 0; i < 21; i++) Response.Cookies(\"c\" + i) = i; %>"},
  };
  // Each of these stops the page: the session cookie's name in any case, a name with attributes in
  // it, an empty name, and a 21st cookie. A stopped page sends none of its cookies.
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    const PageReply failed = Run(row.page);
    EXPECT_EQ(failed.status, 500);
    EXPECT_THAT(SetCookies(failed), ::testing::IsEmpty());
  }
}

TEST_F(PageHostTest, IncludesPutFilesOfTheSiteInPlaceAndNameThemInErrors) {
  // file= resolves from the including file's folder: /demo for the page, /common for foot.inc.
  // virtual= resolves from the site's root. The directive matches in any case and with or without
  // spaces, and ordinary comments pass through. All files form one script, so greeting set in
  // menu.inc is read in sign.inc.
  const fs::path www = m_home / "www";
  WriteFileBytes(www / "demo" / "inc" / "menu.inc", "<% var greeting = 'hi'; %>menu ");
  WriteFileBytes(www / "common" / "foot.inc", "<!-- #include file=\"sign.inc\" -->");
  WriteFileBytes(www / "common" / "sign.inc", "<%= greeting %> signed");
  EXPECT_EQ(Run("<!-- #include file=\"inc/menu.inc\" --><!-- a comment -->|"
                "<!--#INCLUDE VIRTUAL=\"/common/foot.inc\"-->")
                .body,
            "menu <!-- a comment -->|hi signed");

  WriteFileBytes(www / "demo" / "bad.inc", "<p>\n<%\nnonsense();\n%>");
  WriteFileBytes(www / "demo" / "a.inc", "<!-- #include file=\"b.inc\" -->");
  WriteFileBytes(www / "demo" / "b.inc", "x\n<!-- #include virtual=\"/demo/a.inc\" -->");
  WriteFileBytes(www / "demo" / "deep0.inc", "end");
  for (int i = 1; i <= 9; ++i)
    WriteFileBytes(www / "demo" / ("deep" + std::to_string(i) + ".inc"),
                   "<!-- #include file=\"deep" + std::to_string(i - 1) + ".inc\" -->");
  WriteFileBytes(m_home / "outside.inc", "secret");
  fs::create_directories(www / "demo");
  // The link's own path lies inside the site, so it is refused only because of where it leads.
  fs::create_symlink(m_home / "outside.inc", www / "demo" / "out.inc");
  const struct {
    const char* name;
    const char* page;
    const char* where;
    const char* shown;
  } failures[] = {
      {"error inside an include", "<p>\n<!-- #include file=\"bad.inc\" -->",
       "/demo/bad.inc, line 3", "nonsense"},
      {"climbing out", "\n<!-- #include file=\"../outside.inc\" -->", "/demo/t.asp, line 2",
       "may not climb out of its folder with .."},
      {"link leading out", "<!-- #include file=\"out.inc\" -->", "/demo/t.asp, line 1",
       "the file lies outside the site's folder"},
      {"missing", "<!-- #include virtual=\"/nothing.inc\" -->", "/demo/t.asp, line 1",
       "there is no such file"},
      {"cycle", "<!-- #include file=\"a.inc\" -->", "/demo/b.inc, line 2",
       "the files include each other (/demo/a.inc -&gt; /demo/b.inc -&gt; /demo/a.inc)"},
      {"the page itself", "<!-- #include virtual=\"/t.asp\" -->", "/demo/t.asp, line 1",
       "include each other"},
      {"too deep", "<!-- #include file=\"deep9.inc\" -->", "/demo/deep2.inc, line 1",
       "includes nest deeper than 8 files"},
      {"malformed", "<!-- #include file=menu.inc -->", "/demo/t.asp, line 1",
       "an include is written"},
  };
  // Each failure names the file and line where the offending include or error sits. For the cycle,
  // that is b.inc's second line, its include back to a.inc.
  for (const auto& row : failures) {
    SCOPED_TRACE(row.name);
    const PageReply reply = Run(row.page);
    EXPECT_EQ(reply.status, 500);
    EXPECT_THAT(reply.body, HasSubstr(row.where));
    EXPECT_THAT(reply.body, HasSubstr(row.shown));
    // No error page shows the test's home folder.
    EXPECT_THAT(reply.body, Not(HasSubstr(m_home.Path().string())));
  }
  // Counting included files only, deep7 down to deep0 is eight files, so this page runs. From
  // deep9, deep2's include of deep1 would be the ninth, so that error is reported in deep2.
  EXPECT_EQ(Run("<!-- #include file=\"deep7.inc\" -->").body, "end");
}

}  // namespace
}  // namespace materialserver::pages
