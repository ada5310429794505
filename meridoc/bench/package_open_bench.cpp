// From start to the entry page's load-finished for a 50 MB package: the viewer window (a fresh
// window each time: its registry work, the description, a new working folder, unpacking, the
// dispatch and the browser), against `pkgtool unpack` plus loading the same entry page in a bare
// QWebEngineView. Offscreen; the browser engine is started once before either is timed.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include "meridoc/bench/viewer_bench_support.h"
#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/viewer_registry.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPackageBytes = 50u << 20;
constexpr int kWaitMs = 60000;

// One lesson of kPackageBytes, packed once for all the benchmarks.
struct Lesson {
  testing_support::TempDir dir;
  fs::path package = dir / "lesson.pkg";

  Lesson() { meridoc::bench::BuildBenchLesson(dir / "src", package, kPackageBytes); }
};

Lesson& SharedLesson() {
  static Lesson lesson;
  return lesson;
}

bool WaitForLoad(QSignalSpy& spy) {
  while (spy.wait(60000))
    if (spy.last().value(0).toBool()) return true;
  return false;
}

void BM_ViewerOpensPackage(benchmark::State& state) {
  Lesson& lesson = SharedLesson();
  testing_support::TempDir root;
  meridoc::bench::BenchViewerServices services(root.Path(), fs::path(MERIDOC_DATA_DIR));
  for (auto _ : state) {
    meridoc::ViewerRegistry().Reset();
    QElapsedTimer timer;
    timer.start();
    meridoc::TPkgReaderForm form(services.Services(), lesson.package, nullptr);
    QSignalSpy loaded(&form, &meridoc::TPkgReaderForm::LoadFinished);
    form.show();
    const bool shown = meridoc::bench::WaitForViewerEntry(form, loaded, kWaitMs);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    form.close();
    if (!shown) {
      state.SkipWithError("the viewer showed no entry page");
      break;
    }
  }
}
BENCHMARK(BM_ViewerOpensPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PkgtoolUnpackAndBareView(benchmark::State& state) {
  Lesson& lesson = SharedLesson();
  testing_support::TempDir root;
  int round = 0;
  for (auto _ : state) {
    const fs::path out = root / std::to_string(round++);
    QElapsedTimer timer;
    timer.start();
    QProcess pkgtool;
    pkgtool.start(QStringLiteral(PKGTOOL_PROGRAM),
                  {QStringLiteral("unpack"), QString::fromStdString(lesson.package.string()),
                   QString::fromStdString(out.string())});
    if (!pkgtool.waitForFinished(120000) || pkgtool.exitCode() != 0) {
      state.SkipWithError("pkgtool unpack failed");
      break;
    }
    QWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.resize(800, 600);
    view.show();
    view.load(QUrl::fromLocalFile(QString::fromStdString((out / "index.htm").string())));
    WaitForLoad(loaded);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_PkgtoolUnpackAndBareView)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  meridoc::bench::PrepareOffscreenBrowser();
  QApplication application(argc, argv);
  // Private places for the viewer's registry and folders.
  testing_support::TempDir home;
  qputenv("QELDA_HOME", QByteArray::fromStdString(home.Path().string()));
  SharedLesson();
  meridoc::bench::WarmUpBrowser();  // outside both timings
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
