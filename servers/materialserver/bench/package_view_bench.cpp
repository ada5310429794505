// The web view of the real server program on loopback. BM_FirstView: a 50 MB package that the
// server has not seen (one byte of it changes before each round), viewed: unpack, view page and
// entry page. BM_CachedView: 20 clients, each on a connection of its own, asking in turn for the
// view page, the entry page and its members of a package already unpacked; reports requests per
// second. BM_ServedFileBaseline: the same load on a plain file outside the view.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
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

constexpr size_t kSoundBytes = 4'500'000;
constexpr int kSounds = 10;
constexpr const char* kMarker = "QELDA-BENCH-MARKER";

// Pages that compress like text, sounds that are stored as they are (random bytes).
void WriteLessonFolder(const fs::path& folder) {
  std::mt19937 random(7);
  std::string index = "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>";
  for (int i = 0; i < kSounds; ++i) {
    std::string sound(kSoundBytes, '\0');
    for (char& c : sound) c = static_cast<char>(random() & 0xFF);
    if (i == 0) sound.replace(0, std::string(kMarker).size(), kMarker);
    WriteFileBytes(folder / ("sounds/s" + std::to_string(i) + ".mp3"), sound);
    index += "<audio src=\"sounds/s" + std::to_string(i) + ".mp3\"></audio>";
  }
  std::string text;
  while (text.size() < 200'000) text += "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。 ";
  for (int i = 0; i < 20; ++i) {
    WriteFileBytes(folder / ("pages/p" + std::to_string(i) + ".htm"), "<p>" + text + "</p>");
    index += "<a href=\"pages/p" + std::to_string(i) + ".htm\">" + std::to_string(i) + "</a>";
  }
  WriteFileBytes(folder / "pictures/sprout.png", std::string(20'000, '\x11'));
  WriteFileBytes(folder / "style.css", "body{font-family:sans-serif}\n");
  WriteFileBytes(folder / "index.htm", index + "<img src=\"pictures/sprout.png\"></body></html>");
  WriteFileBytes(folder / "pkg.spn",
                 "[Options]\r\nMain.Entry=index.htm\r\n[2.0]\r\n学科=语文\r\n标题=春晓\r\n");
}

void PackFolder(const fs::path& folder, const fs::path& package) {
  fs::create_directories(package.parent_path());
  void* handle = PKG_BuildPack(package.c_str());
  const auto nameStart = static_cast<int32_t>(folder.string().size());
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) PKG_AddToPack(handle, entry.path().c_str(), nameStart);
  PKG_ClosePack(handle, 0);
}

struct BenchSite {
  BenchSite() {
    WriteLessonFolder(temp / "lesson");
    PackFolder(temp / "lesson", temp / "server/www/big.pkg");
    WriteFileBytes(temp / "server/www/plain.css", "body{font-family:sans-serif}\n");
    const std::string bytes = testing_support::ReadFileBytes(temp / "server/www/big.pkg");
    markerOffset = bytes.find(kMarker);
    packageBytes = bytes.size();
    server = std::make_unique<MaterialServerProcess>(
        address, temp / "server",
        std::vector<std::string>{"--demo-password", "view-test", "--view-cache-mb", "120"});
  }
  // Changes one byte of a stored sound, so the server sees a package it has not unpacked.
  void ChangePackage() {
    std::fstream file(temp / "server/www/big.pkg", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(markerOffset));
    file.put(static_cast<char>('A' + (++round % 26)));
  }
  std::unique_ptr<httplib::Client> Client() {
    auto client = std::make_unique<httplib::Client>(address, server->Port());
    client->set_keep_alive(true);
    return client;
  }

  TempDir temp;
  std::string address = "127.0.77." + std::to_string(2 + std::random_device()() % 250);
  size_t markerOffset = 0;
  size_t packageBytes = 0;
  int round = 0;
  std::unique_ptr<MaterialServerProcess> server;
};

BenchSite& Site() {
  static BenchSite site;
  return site;
}

void BM_FirstView(benchmark::State& state) {
  BenchSite& site = Site();
  const auto client = site.Client();
  int64_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    site.ChangePackage();
    state.ResumeTiming();
    const httplib::Result page = client->Get("/view/big.pkg");
    const httplib::Result entry = client->Get("/view/big.pkg/index.htm");
    if (!page || page->status != 200 || !entry || entry->status != 200) ++failures;
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(site.packageBytes));
}
BENCHMARK(BM_FirstView)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CachedView(benchmark::State& state) {
  static const char* const kTargets[] = {
      "/view/big.pkg",
      "/view/big.pkg/index.htm",
      "/view/big.pkg/style.css",
      "/view/big.pkg/pictures/sprout.png",
      "/view/big.pkg/pages/p3.htm",
  };
  BenchSite& site = Site();
  const auto client = site.Client();
  if (state.thread_index() == 0) client->Get("/view/big.pkg");  // unpacked before the clock runs
  int64_t failures = 0;
  size_t next = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    const httplib::Result answer = client->Get(kTargets[next++ % std::size(kTargets)]);
    if (!answer || answer->status != 200) ++failures;
  }
  state.counters["failures"] = benchmark::Counter(static_cast<double>(failures));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedView)->Threads(20)->UseRealTime()->MinTime(3.0);

// The same clients asking for a plain file of the served folder: what the machine and the HTTP
// library give without the view, for comparison.
void BM_ServedFileBaseline(benchmark::State& state) {
  BenchSite& site = Site();
  const auto client = site.Client();
  int64_t failures = 0;
  for (auto _ : state) {
    const httplib::Result answer = client->Get("/plain.css");
    if (!answer || answer->status != 200) ++failures;
  }
  state.counters["failures"] = benchmark::Counter(static_cast<double>(failures));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServedFileBaseline)->Threads(20)->UseRealTime()->MinTime(3.0);

}  // namespace
