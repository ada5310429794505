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

#include <random>

#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/forms/viewer_dialogs.h"
#include "meridoc/viewer_registry.h"
#include "pkg/pkg.h"
#include "platform/core/code_page.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFileBytes;

constexpr size_t kPackageBytes = 50u << 20;

class NoDialogs final : public meridoc::ViewerDialogs {
 public:
  std::optional<QString> AskOpenMaterialSet(const QString&) override { return std::nullopt; }
  std::optional<QString> AskSaveMaterialSet(const QString&) override { return std::nullopt; }
  QStringList AskLocalFiles(const QString&) override { return {}; }
  std::optional<QString> AskSaveMaterialCopy(const QString&, const QString&,
                                             const QString&) override {
    return std::nullopt;
  }
};

// One lesson: an entry page, a description with a title, and pictures and sounds making 50 MB
// (half noise, half repeated text, so the compressor has work of both kinds). Fixed seed.
struct Lesson {
  testing_support::TempDir dir;
  fs::path package;

  Lesson() {
    const fs::path source = dir / "src";
    fs::create_directories(source);
    WriteFileBytes(source / "index.htm",
                   "<html><body><h1>春晓</h1><img src=\"p0.bmp\"></body></html>");
    WriteFileBytes(source / "pkg.spn",
                   *platform::ConvertText("[Main]\r\nMain.Entry=index.htm\r\n[2.0]\r\n学科=语文\r\n"
                                          "标题=春晓\r\n",
                                          "UTF-8", "GB18030"));
    std::mt19937 random(7);
    std::vector<fs::path> files = {source / "index.htm", source / "pkg.spn"};
    const size_t part = kPackageBytes / 10;
    for (int i = 0; i < 10; ++i) {
      std::string bytes(part, '\0');
      for (size_t j = 0; j < part; ++j)
        bytes[j] = j % 2048 < 1024 ? static_cast<char>(random()) : "spring dawn "[j % 12];
      files.push_back(source / ("p" + std::to_string(i) + ".bmp"));
      WriteFileBytes(files.back(), bytes);
    }
    package = dir / "lesson.pkg";
    void* handle = PKG_BuildPack(package.c_str());
    for (const fs::path& file : files)
      if (handle == nullptr || PKG_AddToPack(handle, file.c_str(), -1) != 1) std::abort();
    if (PKG_ClosePack(handle, 0) != 1) std::abort();
  }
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
  platform::ScriptedPrompts prompts;
  platform::FakeShellOpener shell;
  platform::FakeHttpClient http;
  NoDialogs dialogs;
  const fs::path data = fs::path(MERIDOC_DATA_DIR);
  for (auto _ : state) {
    meridoc::ViewerRegistry().Reset();
    QElapsedTimer timer;
    timer.start();
    meridoc::TPkgReaderForm form(meridoc::ViewerServices{prompts,
                                                         shell,
                                                         http,
                                                         dialogs,
                                                         {root / "_Temp0", root / "c",
                                                          data / "temp.jpg", data / "temp1.jpg"},
                                                         data,
                                                         root / "w",
                                                         root / "c",
                                                         root / "s",
                                                         {}},
                                 QString::fromStdString(lesson.package.string()), nullptr);
    QSignalSpy loaded(&form, &meridoc::TPkgReaderForm::LoadFinished);
    form.show();
    // The entry page is the last load: "temp.jpg" comes first.
    while (WaitForLoad(loaded) && form.Session().Opener().ShownFile().empty()) {
    }
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    form.close();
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
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  // Private places for the viewer's registry and folders.
  testing_support::TempDir home;
  qputenv("QELDA_HOME", QByteArray::fromStdString(home.Path().string()));
  SharedLesson();
  {
    // The browser engine starts once, outside both timings.
    QWebEngineView warm;
    QSignalSpy loaded(&warm, &QWebEngineView::loadFinished);
    warm.setHtml(QStringLiteral("<p>warm</p>"));
    loaded.wait(60000);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
