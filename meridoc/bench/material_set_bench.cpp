// Loading a material-set file of 10,000 entries: reading and parsing it, and filling the window's
// two-column list with it (offscreen).
#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "meridoc/material_set_file.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A set of `count` entries with Chinese names and local or HTTP locations, in the ANSI code page.
fs::path WriteSet(const fs::path& folder, int count) {
  std::vector<meridoc::MaterialEntry> entries;
  for (int i = 0; i < count; ++i) {
    const QString n = QString::number(i);
    entries.push_back(
        {QStringLiteral("第") + n + QStringLiteral("课 春晓"),
         i % 2 ? QStringLiteral("http://127.0.0.1/www/课件/") + n + ".pkg"
               : QStringLiteral("/home/teacher/素材/第") + n + QStringLiteral("课.pkg")});
  }
  const fs::path file = folder / "big.med";
  QString error;
  if (!meridoc::WriteMaterialSet(file, entries, error)) std::abort();
  return file;
}

void BM_ReadMaterialSet(benchmark::State& state) {
  testing_support::TempDir dir;
  const fs::path file = WriteSet(dir.Path(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QString error;
    auto entries = meridoc::ReadMaterialSet(file, error);
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ReadMaterialSet)->Arg(10000)->Unit(benchmark::kMillisecond);

// What the load button does: read the file and fill the list.
void BM_LoadMaterialSetIntoList(benchmark::State& state) {
  testing_support::TempDir dir;
  const fs::path file = WriteSet(dir.Path(), static_cast<int>(state.range(0)));
  QTreeWidget list;
  list.setColumnCount(2);
  list.show();
  for (auto _ : state) {
    list.clear();
    QString error;
    const auto entries = meridoc::ReadMaterialSet(file, error);
    list.setUpdatesEnabled(false);
    for (const auto& entry : *entries)
      list.addTopLevelItem(new QTreeWidgetItem({entry.name, entry.location}));
    list.setUpdatesEnabled(true);
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadMaterialSetIntoList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
