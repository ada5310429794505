// Speed of the client on loopback: a small request through the library next to a bare
// connect/send/receive/close loop against the same server, and the bulk fetch of 10,000 records
// of 5 fields. The server is in this program, so the figures are the client's and the kernel's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tesslink/bench/bench_server.h"
#include "tesslink/tesslink.h"

namespace {

using tesslink::bench::BenchServer;
using tesslink::bench::Le32;
using tesslink::bench::ReplyBytes;

constexpr int32_t kBulkRecords = 10000;
constexpr int32_t kBulkFields = 5;

// 10,000 records of 5 values of 8 to 40 bytes, fixed seed.
std::string BulkBody() {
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

BenchServer& Server() {
  static BenchServer server({{64, ReplyBytes(BulkBody())}});
  return server;
}

void BM_BareConnectSendReceiveClose(benchmark::State& state) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(6718);
  inet_pton(AF_INET, Server().Address().c_str(), &where.sin_addr);
  const std::string request = Le32(14) + Le32(12) + Le32(0);
  char reply[64];
  for (auto _ : state) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
      state.SkipWithError("connect failed");
      close(fd);
      break;
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    size_t received = 0;
    while (received < 16) {
      const ssize_t count = recv(fd, reply + received, sizeof reply - received, 0);
      if (count <= 0) break;
      received += static_cast<size_t>(count);
    }
    close(fd);
    benchmark::DoNotOptimize(received);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConnectSendReceiveClose)->UseRealTime();

void BM_GetCurLinkNum(benchmark::State& state) {
  const std::string address = Server().Address();
  for (auto _ : state) {
    const int32_t count = QRV_CLIENT_GetCurLinkNum(address.c_str());
    if (count != 3) {
      state.SkipWithError("unexpected reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetCurLinkNum)->UseRealTime();

void BM_BulkGetRecord10000x5(benchmark::State& state) {
  const std::string address = Server().Address();
  const int32_t fields[kBulkFields] = {0, 1, 2, 3, 4};
  const int32_t capacity = 4 << 20;
  std::vector<char> data(static_cast<size_t>(capacity));
  std::vector<FieldEntry> entries(static_cast<size_t>(kBulkRecords) * kBulkFields);
  int32_t dataLength = 0;
  const size_t bodySize = BulkBody().size();
  for (auto _ : state) {
    const int32_t records =
        QRV_CLIENT_BulkGetRecord(address.c_str(), 1, 1, kBulkRecords, 1, kBulkFields, fields, 0,
                                 kBulkRecords, data.data(), capacity, entries.data(), &dataLength);
    if (records != kBulkRecords) {
      state.SkipWithError("unexpected reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBulkRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bodySize));
}
BENCHMARK(BM_BulkGetRecord10000x5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
