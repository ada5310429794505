// From the page host's start to the control's entry page load-finished, for a package on the
// material server stand-in (a page beside the package names it without a folder, so the control
// downloads it), against the viewer window opening the same package from disk up to its entry
// page's load-finished. Two packages: the demo poem (small: fixed costs dominate) and a 20 MB
// lesson (unpacking dominates). In-process and offscreen; the browser engine is started once,
// before either is timed. Needs the viewer control (libsorvane.so), registered here in a private
// registry store.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEngineView>

#include <benchmark/benchmark.h>
#include <signal.h>

#include <memory>

#include "meridoc/bench/viewer_bench_support.h"
#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/viewer_registry.h"
#include "platform/com/loader.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "sorvane/host/hosted_control_ids.h"
#include "sorvane/host/page_host_window.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFileBytes;

constexpr size_t kLessonBytes = 20u << 20;
constexpr int kWaitMs = 120000;

struct Setup {
  testing_support::TempDir dir;
  std::unique_ptr<materialserver_test::MaterialServerProcess> server;
  QString base;  // http://127.0.0.63:PORT/
  fs::path www;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

bool StartServer(Setup& setup) {
  setup.server = std::make_unique<materialserver_test::MaterialServerProcess>(
      "127.0.0.63", setup.dir / "server",
      std::vector<std::string>{"--demo-password", "pagehost-bench"},
      materialserver_test::ServerErrors::kWithOutput);
  setup.base = QString::fromStdString(setup.server->BaseUrl());
  setup.www = setup.dir / "server" / "www";
  if (setup.base.isEmpty()) return false;
  meridoc::bench::BuildBenchLesson(setup.dir / "lesson", setup.www / "demo" / "lesson.pkg",
                                   kLessonBytes);
  WriteFileBytes(setup.www / "demo" / "bench-lesson.htm",
                 "<html><body><object classid=\"clsid:D347109D-04FD-40F5-8667-9034C6ADB11B\" "
                 "width=\"760\" height=\"520\"><param name=\"PkgFileName\" "
                 "value=\"lesson.pkg\"></object></body></html>");
  return true;
}

const char* PageFor(int64_t which) {
  return which == 0 ? "demo/control-relative.htm" : "demo/bench-lesson.htm";
}
fs::path PackageFor(int64_t which) {
  return Shared().www / "demo" / (which == 0 ? "chunxiao.pkg" : "lesson.pkg");
}

void BM_PageHostToControlEntry(benchmark::State& state) {
  Setup& setup = Shared();
  platform::com::ModuleLoader loader;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    bool shown = false;
    {
      sorvane::host::PageHostWindow window(loader, sorvane::host::kSorvanXClsid);
      QSignalSpy entry(&window, &sorvane::host::PageHostWindow::ControlPageLoaded);
      window.resize(1000, 700);
      window.show();
      window.Open(QUrl(setup.base + QString::fromLatin1(PageFor(state.range(0)))));
      shown = entry.wait(kWaitMs);
      state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!shown) {
      state.SkipWithError("the control showed no entry page");
      break;
    }
  }
}
BENCHMARK(BM_PageHostToControlEntry)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ViewerToEntry(benchmark::State& state) {
  testing_support::TempDir root;
  meridoc::bench::BenchViewerServices services(root.Path(), fs::path(MERIDOC_DATA_DIR));
  const fs::path package = PackageFor(state.range(0));
  for (auto _ : state) {
    meridoc::ViewerRegistry().Reset();
    QElapsedTimer timer;
    timer.start();
    meridoc::TPkgReaderForm form(services.Services(), package, nullptr);
    QSignalSpy loaded(&form, &meridoc::TPkgReaderForm::LoadFinished);
    form.resize(1000, 700);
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
BENCHMARK(BM_ViewerToEntry)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  meridoc::bench::PrepareOffscreenBrowser();
  QApplication application(argc, argv);
  // Private places for the registry store (the control registered in it) and the folders.
  testing_support::TempDir home;
  qputenv("QELDA_HOME", QByteArray::fromStdString(home.Path().string()));
  std::string error;
  if (platform::com::FAILED(platform::com::CallRegisterServer(SORVANE_MODULE_PATH, &error))) {
    std::fprintf(stderr, "registering %s failed: %s\n", SORVANE_MODULE_PATH, error.c_str());
    return 1;
  }
  if (!StartServer(Shared())) {
    std::fprintf(stderr, "the material server stand-in did not start\n");
    return 1;
  }
  meridoc::bench::WarmUpBrowser();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Shared().server->Stop(SIGTERM);
  return 0;
}
