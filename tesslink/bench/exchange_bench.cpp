// Speed of the client on loopback. Each benchmark runs against two servers: one inside this
// program that answers from prepared bytes (the figures are then the client's and the kernel's),
// and the stand-in database server, qelda_dbserver, started beside this program.
//   - a small request through the library next to a bare connect/send/receive/close loop;
//   - a bulk fetch of 10,000 records of 5 fields, in records and bytes per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tesslink/bench/bench_server.h"
#include "tesslink/bench/stand_in_server.h"
#include "tesslink/tesslink.h"

namespace {

using tesslink::bench::BenchServer;
using tesslink::bench::Le32;
using tesslink::bench::ReplyBytes;
using tesslink::bench::StandInServer;

constexpr int32_t kBulkRecords = 10000;
constexpr int32_t kBulkFields = 5;
constexpr int32_t kBulkCapacity = 8 << 20;
constexpr int32_t kFieldNumbers[kBulkFields] = {0, 1, 2, 3, 4};

// A query of kBulkRecords records on some server: where to send, as whom, which query.
struct BulkSource {
  std::string address;
  int32_t linkId;
  QueryId id;
};

// 10,000 records of 5 values of 8 to 40 bytes, fixed seed.
std::string PreparedBulkBody() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(8, 40);
  std::string entries, data;
  for (int32_t r = 0; r < kBulkRecords; ++r) {
    for (int32_t f = 0; f < kBulkFields; ++f) {
      const int size = length(random);
      entries += Le32(static_cast<int32_t>(data.size())) + Le32(size);
      data.append(static_cast<size_t>(size), static_cast<char>('a' + (r + f) % 26));
    }
  }
  return Le32(kBulkRecords) + Le32(static_cast<int32_t>(data.size())) + entries + data;
}

BenchServer& InProgramServer() {
  static BenchServer server({{64, ReplyBytes(PreparedBulkBody())}});
  return server;
}

StandInServer& StandIn() {
  static StandInServer server;
  return server;
}

// Where a benchmark sends its requests, or the reason it cannot run.
struct Target {
  std::optional<std::string> address;
  std::string problem;
};

Target InProgram() { return {InProgramServer().Address(), ""}; }

Target StandInTarget() {
  if (!StandIn().IsRunning()) return {std::nullopt, StandIn().Problem()};
  return {StandIn().Address(), ""};
}

// Logs in to the stand-in server and runs a query over a table of 10,000 records of 5 fields,
// made once per run.
std::optional<BulkSource> StandInBulkQuery(std::string& problem) {
  static std::optional<BulkSource> source = [&]() -> std::optional<BulkSource> {
    const Target target = StandInTarget();
    if (!target.address) {
      problem = target.problem;
      return std::nullopt;
    }
    const char* address = target.address->c_str();
    const int32_t linkId = QRV_CLIENT_Login(address, StandInServer::kAdminUser,
                                            StandIn().AdminPassword().c_str(), "127.0.0.1");
    if (linkId < 0) {
      problem = "login to the stand-in server failed: " + std::to_string(linkId);
      return std::nullopt;
    }
    QueryId id{};
    const char* statements[] = {
        "CREATE TABLE bench_items (id INTEGER, title TEXT, subject TEXT, grade INTEGER, note TEXT)",
        "INSERT INTO bench_items WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
        "WHERE x < 10000) SELECT x, 'Listening item ' || x, 'English', x % 12, "
        "substr('a short note about the material', 1, 8 + x % 24) FROM n",
        "SELECT id, title, subject, grade, note FROM bench_items",
    };
    for (const char* sql : statements) {
      const int32_t result = QRV_CLIENT_DoSQL(address, linkId, sql, &id);
      if (result < 0) {
        problem =
            std::string("the stand-in server refused: ") + sql + ": " + std::to_string(result);
        return std::nullopt;
      }
    }
    if (id.recordCount != kBulkRecords) {
      problem = "the query found " + std::to_string(id.recordCount) + " records";
      return std::nullopt;
    }
    return BulkSource{*target.address, linkId, id};
  }();
  return source;
}

std::optional<BulkSource> InProgramBulkQuery(std::string&) {
  return BulkSource{InProgramServer().Address(), 1, {1, kBulkRecords, 1}};
}

void BM_BareConnectSendReceiveClose(benchmark::State& state, Target (*target)()) {
  const Target where = target();
  if (!where.address) return state.SkipWithError(where.problem.c_str());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(6718);
  inet_pton(AF_INET, where.address->c_str(), &address.sin_addr);
  const std::string request = Le32(14) + Le32(12) + Le32(0);  // GetCurLinkNum
  char reply[1 << 16];  // a reply to GetCurLinkNum is far smaller
  for (auto _ : state) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return state.SkipWithError("connect failed");
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    size_t received = 0;
    size_t length = 12;
    while (received < length) {
      const ssize_t count = recv(fd, reply + received, sizeof reply - received, 0);
      if (count <= 0) break;
      received += static_cast<size_t>(count);
      if (received >= 8) {
        length = static_cast<uint8_t>(reply[4]) | static_cast<uint8_t>(reply[5]) << 8;
      }
    }
    close(fd);
    benchmark::DoNotOptimize(received);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_BareConnectSendReceiveClose, in_program, &InProgram)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareConnectSendReceiveClose, stand_in, &StandInTarget)->UseRealTime();

void BM_GetCurLinkNum(benchmark::State& state, Target (*target)()) {
  const Target where = target();
  if (!where.address) return state.SkipWithError(where.problem.c_str());
  for (auto _ : state) {
    if (QRV_CLIENT_GetCurLinkNum(where.address->c_str()) < 0) {
      return state.SkipWithError("unexpected reply");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_GetCurLinkNum, in_program, &InProgram)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetCurLinkNum, stand_in, &StandInTarget)->UseRealTime();

void BM_BulkGetRecord10000x5(benchmark::State& state,
                             std::optional<BulkSource> (*query)(std::string&)) {
  std::string problem;
  const std::optional<BulkSource> source = query(problem);
  if (!source) return state.SkipWithError(problem.c_str());
  std::vector<char> data(static_cast<size_t>(kBulkCapacity));
  std::vector<FieldEntry> entries(static_cast<size_t>(kBulkRecords) * kBulkFields);
  int64_t bytes = 0;
  for (auto _ : state) {
    int32_t dataLength = 0;
    const int32_t records = QRV_CLIENT_BulkGetRecord(
        source->address.c_str(), source->linkId, source->id.handle, source->id.recordCount,
        source->id.tag, kBulkFields, kFieldNumbers, 0, kBulkRecords, data.data(), kBulkCapacity,
        entries.data(), &dataLength);
    if (records != kBulkRecords) {
      return state.SkipWithError(("fetched " + std::to_string(records) + " records").c_str());
    }
    // The reply body: counts, the entries and the data area.
    bytes += 8 + int64_t{kBulkRecords} * kBulkFields * 8 + dataLength;
  }
  state.SetItemsProcessed(state.iterations() * kBulkRecords);
  state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_BulkGetRecord10000x5, in_program, &InProgramBulkQuery)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BulkGetRecord10000x5, stand_in, &StandInBulkQuery)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
