// The material server beside nginx, on one loopback address, under the same wrk load (20
// connections): a 5 KB and a 1 MiB member of a package's web view, and a 5 KB and a 1 MiB plain
// file. nginx (two workers) serves an unpacked copy of the same files at the same paths. Each row
// reports both servers' requests per second and 99th percentile latency and their ratios; the last
// reports the material server's peak memory over the whole run. Needs nginx and wrk on PATH.
// QELDA_BENCH_SECONDS sets the length of each wrk run (default 10).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "pkg/pkg.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using materialserver_test::MaterialServerProcess;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr size_t kSmall = 5 * 1024;
constexpr size_t kLarge = 1 << 20;

std::string RandomBytes(size_t size) {
  std::mt19937 random(11);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
  return bytes;
}

void PackFolder(const fs::path& folder, const fs::path& package) {
  fs::create_directories(package.parent_path());
  void* handle = PKG_BuildPack(package.c_str());
  const auto nameStart = static_cast<int32_t>(folder.string().size());
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) PKG_AddToPack(handle, entry.path().c_str(), nameStart);
  PKG_ClosePack(handle, 0);
}

bool OnPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A port free on `address` now.
int FreePort(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  socklen_t length = sizeof at;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
    port = ntohs(at.sin_port);
  ::close(fd);
  return port;
}

struct Site {
  Site() {
    const std::string page =
        "<!DOCTYPE html><html><body><p>" + RandomBytes(kSmall - 43) + "</p></body></html>\n";
    const std::string large = RandomBytes(kLarge);
    for (const fs::path& folder : {temp / "lesson", temp / "nginx/view/p.pkg"}) {
      WriteFileBytes(folder / "index.htm", page);
      WriteFileBytes(folder / "big.dat", large);
    }
    for (const fs::path& folder : {temp / "server/www", temp / "nginx"}) {
      WriteFileBytes(folder / "small.htm", page);
      WriteFileBytes(folder / "big.dat", large);
    }
    PackFolder(temp / "lesson", temp / "server/www/p.pkg");
    server = std::make_unique<MaterialServerProcess>(
        address, temp / "server", std::vector<std::string>{"--demo-password", "bench"});
    nginxPort = FreePort(address);
    std::ofstream(temp / "nginx.conf")
        // Its workers read the test's private folder as the user who runs the benchmark.
        << "user " << (::getuid() == 0 ? "root" : "nobody") << ";\nworker_processes 2;\npid "
        << (temp / "nginx.pid").string() << ";\nerror_log " << (temp / "nginx.err").string()
        << ";\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n  sendfile on;\n"
           "  default_type application/octet-stream;\n  server { listen "
        << address << ":" << nginxPort << "; root " << (temp / "nginx").string() << "; }\n}\n";
    nginxUp = std::system(("nginx -c " + (temp / "nginx.conf").string() + " -p " +
                           temp.Path().string() + " 2>/dev/null")
                              .c_str()) == 0;
    // The package is unpacked by its first view, not under the clock.
    server->Client().Get("/view/p.pkg/index.htm");
  }
  ~Site() {
    std::ifstream pidFile(temp / "nginx.pid");
    pid_t pid = 0;
    if (pidFile >> pid && pid > 0) ::kill(pid, SIGTERM);
  }

  TempDir temp;
  std::string address = materialserver_test::OwnLoopbackAddress();
  std::unique_ptr<MaterialServerProcess> server;
  int nginxPort = 0;
  bool nginxUp = false;
};

Site& TheSite() {
  static Site site;
  return site;
}

struct Load {
  double requestsPerSecond = 0;
  double p99Ms = 0;
  bool clean = true;  // every answer was a 2xx and no socket failed
};

double Milliseconds(const std::string& text) {
  const double value = std::atof(text.c_str());
  if (text.ends_with("us")) return value / 1000;
  if (text.ends_with("ms")) return value;
  if (text.ends_with("s")) return value * 1000;
  return value;
}

std::optional<Load> RunWrk(const std::string& url) {
  const char* seconds = std::getenv("QELDA_BENCH_SECONDS");
  const std::string command =
      std::string("wrk -t2 -c20 -d") + (seconds ? seconds : "10") + "s --latency " + url + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
  if (!out) return std::nullopt;
  Load load;
  bool seen = false;
  char line[512];
  while (std::fgets(line, sizeof line, out.get())) {
    const std::string text = line;
    char unit[32] = {};
    double value = 0;
    if (std::sscanf(line, " 99%% %31s", unit) == 1) load.p99Ms = Milliseconds(unit);
    if (std::sscanf(line, "Requests/sec: %lf", &value) == 1) {
      load.requestsPerSecond = value;
      seen = true;
    }
    if (text.find("Non-2xx") != std::string::npos ||
        text.find("Socket errors") != std::string::npos)
      load.clean = false;
  }
  if (!seen) return std::nullopt;
  return load;
}

void BM_BesideNginx(benchmark::State& state, const char* path) {
  if (!OnPath("nginx") || !OnPath("wrk")) {
    state.SkipWithError("needs nginx and wrk (apt-get install nginx wrk)");
    return;
  }
  Site& site = TheSite();
  if (!site.nginxUp) {
    state.SkipWithError("nginx did not start");
    return;
  }
  for (auto _ : state) {
    const std::optional<Load> ours = RunWrk(site.server->BaseUrl() + (path + 1));
    const std::optional<Load> theirs =
        RunWrk("http://" + site.address + ":" + std::to_string(site.nginxPort) + path);
    if (!ours || !theirs) {
      state.SkipWithError("wrk gave no figures");
      return;
    }
    if (!theirs->clean) {
      state.SkipWithError("nginx answered with errors: no figure to compare with");
      return;
    }
    state.counters["ours_rps"] = ours->requestsPerSecond;
    state.counters["nginx_rps"] = theirs->requestsPerSecond;
    state.counters["rps_ratio"] = ours->requestsPerSecond / theirs->requestsPerSecond;
    state.counters["ours_p99_ms"] = ours->p99Ms;
    state.counters["nginx_p99_ms"] = theirs->p99Ms;
    state.counters["p99_ratio"] = ours->p99Ms / theirs->p99Ms;
    state.counters["ours_clean"] = ours->clean ? 1 : 0;
  }
}
BENCHMARK_CAPTURE(BM_BesideNginx, member_5k, "/view/p.pkg/index.htm")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BesideNginx, member_1m, "/view/p.pkg/big.dat")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BesideNginx, file_5k, "/small.htm")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BesideNginx, file_1m, "/big.dat")->Iterations(1)->Unit(benchmark::kSecond);

// The material server's peak resident memory over every load above (run after them).
void BM_ServerPeakMemory(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    std::ifstream status("/proc/" + std::to_string(site.server->Pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("VmHWM:"))
        state.counters["peak_mb"] = std::atof(line.c_str() + 6) / 1024;
  }
}
BENCHMARK(BM_ServerPeakMemory)->Iterations(1);

}  // namespace
