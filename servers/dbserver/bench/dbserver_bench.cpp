// The server under many clients: each benchmark thread is one client of the real client library,
// logged in once, running a query, fetching a page of records and closing the query per
// iteration (three requests, three connections). Reports requests per second and failures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "servers/dbserver/server_core.h"
#include "servers/dbserver/support_names.h"
#include "servers/dbserver/tcp_server.h"
#include "tesslink/tesslink.h"

namespace dbserver {
namespace {

// Fixed stand-ins so runs repeat: time does not move, randomness is seeded.
class StillClock final : public Clock {
 public:
  int64_t Now() override { return 1709294400; }
};
class BenchRandom final : public RandomSource {
 public:
  std::string Bytes(size_t size) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(m_engine() & 0xff);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::mt19937 m_engine{11};
};

struct BenchServer {
  BenchServer() {
    CoreSettings settings;
    settings.databasePath = ":memory:";
    settings.logFolder = std::filesystem::temp_directory_path() /
                         ("qelda_dbserver_bench_" + std::to_string(::getpid()));
    settings.seed.adminPassword = "bench";
    settings.seed.demoPassword = "bench";
    settings.seed.kdfIterations = 1000;
    core = std::make_unique<ServerCore>(settings, clock, random);
    // A quiet log: the benchmark measures requests, not the disk.
    core->Handle(static_cast<int32_t>(RequestCode::kSetServerLogOff), 0, "", 0x7f000001);
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 5 && !server; ++attempt) {
      NetworkSettings network;
      network.address = "127." + std::to_string(1 + pick() % 254) + "." +
                        std::to_string(1 + pick() % 254) + "." + std::to_string(1 + pick() % 254);
      network.workers = 16;
      try {
        server = std::make_unique<TcpServer>(*core, network);
        address = network.address;
      } catch (const std::system_error&) {
      }
    }
    if (server) server->Start();
  }
  ~BenchServer() {
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("qelda_dbserver_bench_" + std::to_string(::getpid())));
  }

  StillClock clock;
  BenchRandom random;
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<TcpServer> server;
  std::string address;
};

BenchServer& Shared() {
  static BenchServer shared;
  return shared;
}

void BM_QueryFetchClose(benchmark::State& state) {
  BenchServer& bench = Shared();
  if (!bench.server) {
    state.SkipWithError("no free loopback address");
    return;
  }
  const char* host = bench.address.c_str();
  const int32_t link = QRV_CLIENT_Login(host, "admin", "bench", "127.0.0.1");
  if (link <= 0) {
    state.SkipWithError("login failed");
    return;
  }
  const int32_t fields[] = {0, 1, 2};
  std::vector<char> data(8 * 10240);
  std::vector<FieldEntry> entries(8 * 3);
  int64_t failed = 0;
  for (auto _ : state) {
    QueryId id;
    int32_t dataLength = 0;
    const int32_t found =
        QRV_CLIENT_DoSQL(host, link, "SELECT id, title, subject FROM materials", &id);
    const int32_t fetched = QRV_CLIENT_BulkGetRecord(
        host, link, id.handle, id.recordCount, id.tag, 3, fields, 0, 8, data.data(),
        static_cast<int32_t>(data.size()), entries.data(), &dataLength);
    const int32_t closed = QRV_CLIENT_CloseQuery(host, link, id.handle, id.recordCount, id.tag);
    if (found != 8 || fetched != 8 || closed != 0) ++failed;
  }
  QRV_CLIENT_Logout(host, link);
  state.SetItemsProcessed(state.iterations() * 3);  // requests
  state.counters["failed"] =
      benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_QueryFetchClose)->Threads(1)->Threads(50)->UseRealTime()->MinTime(2.0);

void BM_LoginLogout(benchmark::State& state) {
  BenchServer& bench = Shared();
  if (!bench.server) {
    state.SkipWithError("no free loopback address");
    return;
  }
  const char* host = bench.address.c_str();
  int64_t failed = 0;
  for (auto _ : state) {
    const int32_t link = QRV_CLIENT_Login(host, "admin", "bench", "127.0.0.1");
    if (link <= 0 || QRV_CLIENT_Logout(host, link) != 0) ++failed;
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["failed"] =
      benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_LoginLogout)->Threads(50)->UseRealTime()->MinTime(2.0);

// The password check every login makes (PBKDF2-SHA256), at the test servers' 1000 rounds and at
// the server's default of 100 000: the largest part of a login's processor time.
void BM_VerifyPassword(benchmark::State& state) {
  BenchRandom random;
  const std::string stored = HashPassword("bench-pw", static_cast<int>(state.range(0)), random);
  for (auto _ : state) benchmark::DoNotOptimize(VerifyPassword("bench-pw", stored));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerifyPassword)->Arg(1000)->Arg(100'000);

}  // namespace
}  // namespace dbserver
