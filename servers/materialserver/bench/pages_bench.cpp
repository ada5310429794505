// Server-side pages under load: 20 clients on loopback post to a page that logs in through
// Pelloq.connection, reads 20 records through Pelloq.recordset and logs out, against the real
// qelda_dbserver, once with the database server at few hashing rounds (the pages' own cost) and
// once at its default strength (what a login costs in use). Reports pages per second, failed
// requests, and where a page's time went: the script engine (engine set-up and teardown, the
// script itself) and the automation calls (component, client library and database server).
// BM_DatabaseRoad runs the same five requests straight through libtesslink, which gives the
// database server's own share of those calls.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pelloq/tests/pelloq_test_server.h"
#include "platform/com/loader.h"
#include "servers/materialserver/http/material_http_server.h"
#include "servers/materialserver/network_folder/collect_service.h"
#include "servers/materialserver/network_folder/favourites_store.h"
#include "servers/materialserver/network_folder/login_sessions.h"
#include "servers/materialserver/pages/asp_page_host.h"
#include "servers/support/clock.h"
#include "tesslink/tesslink.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFileBytes;

constexpr int kClients = 20;
constexpr const char* kPassword = pelloq::testing::TestDatabaseServer::kDemoPassword;
// The clients log in as the administrator, whose logins are not capped (the demo teacher may hold
// 10 at once, fewer than the 20 clients).
constexpr const char* kUser = "admin";
constexpr const char* kUserPassword = pelloq::testing::TestDatabaseServer::kAdminPassword;

// The measured page: one login, one query, 20 records of two fields, logout.
constexpr const char* kPage = R"PAGE(<%@ LANGUAGE="JScript" CODEPAGE=936 %><%
var host = Application(Request.Form("db") == "default" ? "DefaultKdfServer" : "DatabaseServer");
var conn = Server.CreateObject("Pelloq.connection");
var link = conn.Login(host, Request.Form("user"), Request.Form("password"));
if (link < 0) throw new Error("login " + link);
var rs = Server.CreateObject("Pelloq.recordset");
var count = rs.Execute(host, link, "select id, title from materials order by id");
var got = rs.ReadBulkRecord(0, 20, "0,1", rs.QueryID);
%><table><% for (var row = 0; row < got; row++) { %>
<tr><td><%= rs.ReadBulkRecordFieldValue(0, row) %></td><td><%= Server.HTMLEncode(rs.ReadBulkRecordFieldValue(1, row)) %></td></tr><% } %>
</table><p>rows=<%= got %></p><%
rs.CloseBulkRecord(); rs.CloseQueryID(rs.QueryID); conn.Logout(); %>)PAGE";

// Adds rows so that the table holds more than 20 records.
constexpr const char* kFillPage = R"PAGE(<%
var host = Application(Request.QueryString("db") == "default" ? "DefaultKdfServer" : "DatabaseServer");
var conn = Server.CreateObject("Pelloq.connection");
var link = conn.Login(host, "teacher", Request.QueryString("password"));
var rs = Server.CreateObject("Pelloq.recordset");
for (var i = 0; i < 16; i++)
  rs.Execute(host, link, "insert into materials(title, subject, kind, file, size, created) " +
             "values('bench " + i + "', 'x', 'x', '\\materials\\x.pkg', 1, '20240101000000')");
conn.Logout(); %>done)PAGE";

class World {
 public:
  static World& Get() {
    // The clients' threads all ask at once; a static's start runs once.
    static World* const world = s_world = new World;
    return *world;
  }
  // Stops the servers; the application object stays, as it must outlive the script engines'
  // thread data.
  static void Stop() {
    if (s_world == nullptr) return;
    (void)s_world->m_application.release();
    delete s_world;
    s_world = nullptr;
  }
  bool Ready() const { return !m_failure.empty() ? false : m_port != 0; }
  const std::string& Failure() const { return m_failure; }
  const std::string& Address() const { return m_address; }
  const std::string& DatabaseAddress() const { return m_database.Address(); }
  uint16_t Port() const { return m_port; }
  ~World() {
    // The server's worker threads go before the page host they call, and the host before the
    // database server its pages talk to.
    if (m_server) m_server->Stop();
    m_server.reset();
    m_pages.reset();
  }
  materialserver::pages::PageTimes Times() const { return m_pages->Times(); }
  materialserver::pages::EnginePoolCounts EngineCounts() const { return m_pages->EngineCounts(); }
  // Runs the measured page on the calling thread, without the HTTP front.
  materialserver::PageReply RunPage(const materialserver::PageRequest& request) {
    return m_pages->Run(request, m_home / "www" / "bench.asp");
  }

 private:
  World()
      : m_home(),
        m_qeldaHome("QELDA_HOME", m_home.Path().string()),
        m_tmp("TMPDIR", m_home.Path().string()),
        m_database(QELDA_DBSERVER_PATH, m_home / "db"),
        m_defaultKdfDatabase(QELDA_DBSERVER_PATH, m_home / "db-default-kdf",
                             pelloq::testing::TestDatabaseServer::kServerDefaultKdf) {
    static int argc = 1;
    static char name[] = "materialserver_pages_bench";
    static char* argv[] = {name, nullptr};
    m_application = std::make_unique<QCoreApplication>(argc, argv);
    if (m_database.Address().empty()) {
      m_failure = "database server: " + m_database.Failure();
      return;
    }
    if (m_defaultKdfDatabase.Address().empty()) {
      m_failure = "database server at the default hashing: " + m_defaultKdfDatabase.Failure();
      return;
    }
    if (platform::com::FAILED(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH))) {
      m_failure = "cannot register pelloq";
      return;
    }
    WriteFileBytes(m_home / "www" / "bench.asp", kPage);
    WriteFileBytes(m_home / "www" / "fill.asp", kFillPage);
    materialserver::pages::PageHostOptions options;
    options.application["DatabaseServer"] = m_database.Address();
    options.application["DefaultKdfServer"] = m_defaultKdfDatabase.Address();
    m_pages = std::make_unique<materialserver::pages::PageHost>(options);
    m_store = std::make_unique<materialserver::FavouritesStore>(":memory:");
    m_sessions = std::make_unique<materialserver::LoginSessions>(m_clock);
    m_collect = std::make_unique<materialserver::CollectService>(*m_store, *m_sessions, m_throttle);
    m_server =
        std::make_unique<materialserver::MaterialHttpServer>(*m_collect, m_home / "www", nullptr);
    m_server->SetPageRunner([this](const materialserver::PageRequest& request,
                                   const fs::path& file) { return m_pages->Run(request, file); });
    m_address = "127.0.77." + std::to_string(2 + getpid() % 250);
    if (!m_server->Start(m_address, 0)) {
      m_failure = "cannot listen on " + m_address;
      return;
    }
    httplib::Client client(m_address, m_server->Port());
    for (const char* db : {"few", "default"}) {
      const auto filled = client.Get(std::string("/fill.asp?db=") + db + "&password=" + kPassword);
      if (!filled || filled->body != "done") {
        m_failure =
            "filling the table failed: " + (filled ? filled->body : std::string("no reply"));
        return;
      }
    }
    m_port = m_server->Port();
  }

  static inline World* s_world = nullptr;
  testing_support::TempDir m_home;
  testing_support::ScopedEnv m_qeldaHome;
  testing_support::ScopedEnv m_tmp;
  pelloq::testing::TestDatabaseServer m_database;  // few hashing rounds
  pelloq::testing::TestDatabaseServer m_defaultKdfDatabase;
  std::unique_ptr<QCoreApplication> m_application;
  server_support::SystemClock m_clock;
  std::unique_ptr<materialserver::pages::PageHost> m_pages;
  std::unique_ptr<materialserver::FavouritesStore> m_store;
  std::unique_ptr<materialserver::LoginSessions> m_sessions;
  server_support::LoginThrottle m_throttle{m_clock};
  std::unique_ptr<materialserver::CollectService> m_collect;
  std::unique_ptr<materialserver::MaterialHttpServer> m_server;
  std::string m_address;
  uint16_t m_port = 0;
  std::string m_failure;
};

void BM_LoginRead20Logout(benchmark::State& state) {
  World& world = World::Get();
  if (!world.Ready()) {
    state.SkipWithError(world.Failure().c_str());
    return;
  }
  const materialserver::pages::PageTimes before = world.Times();
  httplib::Client client(world.Address(), world.Port());
  client.set_keep_alive(true);
  // As browsers do: else the body, written after the headers, waits for their acknowledgement.
  client.set_tcp_nodelay(true);
  // Arg 0: the database server at few hashing rounds (the page's own cost); 1: at its default
  // strength, what every login costs in use.
  const bool defaultKdf = state.range(0) == 1;
  state.SetLabel(defaultKdf ? "server default hashing" : "1000 hashing rounds");
  const httplib::Params form{
      {"user", kUser}, {"password", kUserPassword}, {"db", defaultKdf ? "default" : "few"}};
  int64_t failed = 0;
  for (auto _ : state) {
    const auto reply = client.Post("/bench.asp", form);
    if (!reply || reply->status != 200 || reply->body.find("rows=20") == std::string::npos) {
      ++failed;
      // The first failure of each client says what went wrong.
      if (failed == 1)
        std::fprintf(
            stderr, "failed request: %s\n",
            reply ? (std::to_string(reply->status) + " " + reply->body.substr(0, 300)).c_str()
                  : httplib::to_string(reply.error()).c_str());
    }
  }
  // Pages served: a refused login (the database server lets one visitor address have 10 logins
  // in check at once) is counted under "failed", not as a page.
  state.SetItemsProcessed(state.iterations() - failed);
  state.counters["failed"] = static_cast<double>(failed);  // summed over the clients
  if (state.thread_index() == 0) {
    const materialserver::pages::PageTimes after = world.Times();
    const double total = static_cast<double>((after.total - before.total).count());
    const double engine = static_cast<double>((after.engine - before.engine).count());
    const double invoke = static_cast<double>((after.invoke - before.invoke).count());
    if (total > 0) {
      state.counters["engine_setup_share"] = engine / total;
      state.counters["script_share"] = (total - engine - invoke) / total;
      state.counters["automation_share"] = invoke / total;
      state.counters["page_ms"] =
          total / 1e6 / static_cast<double>(std::max<int64_t>(1, after.pages - before.pages));
    }
  }
}
BENCHMARK(BM_LoginRead20Logout)->Arg(0)->Arg(1)->Threads(kClients)->UseRealTime()->MinTime(5.0);

// One page at a time on the calling thread, without HTTP: the processor cost of a page on our
// side (engine, bridge, component, client library). Run under callgrind, its instruction count per
// page is repeatable on a busy machine.
void BM_PageInProcess(benchmark::State& state) {
  World& world = World::Get();
  if (!world.Ready()) {
    state.SkipWithError(world.Failure().c_str());
    return;
  }
  materialserver::PageRequest request;
  request.method = "POST";
  request.scriptName = "/bench.asp";
  request.contentType = "application/x-www-form-urlencoded";
  request.body = std::string("user=") + kUser + "&password=" + kUserPassword;
  request.remoteAddress = "127.0.0.1";
  request.serverName = world.Address();
  request.serverPort = world.Port();
  int64_t failed = 0;
  const materialserver::pages::EnginePoolCounts before = world.EngineCounts();
  for (auto _ : state) {
    const materialserver::PageReply reply = world.RunPage(request);
    if (reply.status != 200 || reply.body.find("rows=20") == std::string::npos) ++failed;
  }
  const materialserver::pages::EnginePoolCounts after = world.EngineCounts();
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["engines_made"] = static_cast<double>(after.made - before.made);
  state.counters["engines_dropped"] = static_cast<double>(after.dropped - before.dropped);
}
BENCHMARK(BM_PageInProcess)->UseRealTime();

// The same five requests straight through the client library: the database server's share.
void BM_DatabaseRoad(benchmark::State& state) {
  World& world = World::Get();
  if (!world.Ready()) {
    state.SkipWithError(world.Failure().c_str());
    return;
  }
  const char* host = world.DatabaseAddress().c_str();
  std::vector<char> data(20 * 10240);
  std::vector<FieldEntry> entries(40);
  const int32_t fields[] = {0, 1};
  int64_t failed = 0;
  for (auto _ : state) {
    const int32_t link = QRV_CLIENT_Login(host, kUser, kUserPassword, "127.0.0.1");
    QueryId query{};
    int32_t length = 0;
    const int32_t count =
        QRV_CLIENT_DoSQL(host, link, "select id, title from materials order by id", &query);
    const int32_t got = QRV_CLIENT_BulkGetRecord(
        host, link, query.handle, query.recordCount, query.tag, 2, fields, 0, 20, data.data(),
        static_cast<int32_t>(data.size()), entries.data(), &length);
    QRV_CLIENT_CloseQuery(host, link, query.handle, query.recordCount, query.tag);
    QRV_CLIENT_Logout(host, link);
    if (link <= 0 || count < 20 || got != 20) ++failed;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_DatabaseRoad)->Threads(kClients)->UseRealTime()->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  World::Stop();
  std::fflush(stdout);
  // The loaded component and Qt keep thread-bound statics of the server's finished worker
  // threads; the process ends without running their destructors.
  _exit(0);
}
