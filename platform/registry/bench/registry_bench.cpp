// The registry store: parsing and writing a hive's text, and one read and one write on disk
// (every call reads the whole file, every write rewrites it).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace {

using namespace platform::registry;

// A hive shaped like a registered component library: keys of a few values each.
HiveTree MakeHive(int64_t keyCount) {
  HiveTree tree;
  for (int64_t i = 0; i < keyCount; ++i) {
    const std::string key = "CLSID\\{" + std::to_string(1000000 + i) + "-0000}\\InprocServer32";
    tree.SetString(key, "", "/usr/lib/qelda/libcomponent" + std::to_string(i) + ".so");
    tree.SetString(key, "ThreadingModel", "Apartment");
  }
  return tree;
}

void BM_ParseHive(benchmark::State& state) {
  const std::string text = MakeHive(state.range(0)).Serialize();
  for (auto _ : state) benchmark::DoNotOptimize(HiveTree::Parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseHive)->Range(8, 4096);

void BM_SerializeHive(benchmark::State& state) {
  const HiveTree tree = MakeHive(state.range(0));
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tree.Serialize();
    bytes += static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SerializeHive)->Range(8, 4096);

class StoreOnDisk {
 public:
  explicit StoreOnDisk(int64_t keyCount) {
    ModifyHive(Hive::kClassesRoot, [&](HiveTree& tree) {
      tree = MakeHive(keyCount);
      return true;
    });
  }

 private:
  testing_support::TempDir m_home;
  testing_support::ScopedEnv m_env{"QELDA_HOME", m_home.Path().string()};
};

void BM_ReadStringFromDisk(benchmark::State& state) {
  const StoreOnDisk store(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ReadString(Hive::kClassesRoot, "CLSID\\{1000005-0000}\\InprocServer32", ""));
}
BENCHMARK(BM_ReadStringFromDisk)->Range(8, 4096);

// Includes the fsync of the file and its folder: what a real write costs.
void BM_WriteStringToDisk(benchmark::State& state) {
  const StoreOnDisk store(state.range(0));
  int64_t i = 0;
  for (auto _ : state)
    WriteString(Hive::kClassesRoot, "Software\\QELDA\\MERIDOC", "opennum", std::to_string(i++));
}
BENCHMARK(BM_WriteStringToDisk)->Arg(8)->Arg(512);

}  // namespace
