// Shared set-up of the viewer benchmarks.
#include "meridoc/bench/viewer_bench_support.h"

#include <QCoreApplication>
#include <QWebEngineView>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "package_viewing/web/engine_setup.h"
#include "pkg/pkg.h"
#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace meridoc::bench {

namespace fs = std::filesystem;
using testing_support::WriteFileBytes;

namespace {
// The package's bulk is divided evenly over this many pictures.
constexpr int kPictures = 10;
// This is only an upper bound for the warm-up page; the wait ends as soon as the page loads.
constexpr int kBrowserStartMs = 60000;
}  // namespace

void BuildBenchLesson(const fs::path& source, const fs::path& package, size_t totalBytes) {
  fs::create_directories(source);
  WriteFileBytes(source / "index.htm",
                 "<html><body><h1>春晓</h1><img src=\"p0.bmp\"></body></html>");
  // The description is stored as GB18030 bytes rather than UTF-8. The dereference expects the
  // conversion to succeed.
  WriteFileBytes(source / "pkg.spn",
                 *platform::ConvertText(
                     "[Main]\r\nMain.Entry=index.htm\r\n[2.0]\r\n学科=语文\r\n标题=春晓\r\n",
                     "UTF-8", "GB18030"));
  // The fixed seed makes every run build the same bytes, so timings from different runs compare.
  std::mt19937 random(7);
  std::vector<fs::path> files = {source / "index.htm", source / "pkg.spn"};
  // Integer division: 50 MB (52,428,800 bytes) over 10 pictures gives 5,242,880 bytes each. Any
  // remainder is dropped, so the pictures can total slightly less than totalBytes.
  const size_t part = totalBytes / kPictures;
  for (int i = 0; i < kPictures; ++i) {
    std::string bytes(part, '\0');
    for (size_t j = 0; j < part; ++j)
      bytes[j] = j % 2048 < 1024 ? static_cast<char>(random()) : "spring dawn "[j % 12];
    files.push_back(source / ("p" + std::to_string(i) + ".bmp"));
    WriteFileBytes(files.back(), bytes);
  }
  if (package.has_parent_path()) fs::create_directories(package.parent_path());
  void* handle = PKG_BuildPack(package.c_str());
  for (const fs::path& file : files)
    if (handle == nullptr || PKG_AddToPack(handle, file.c_str(), -1) != 1) std::abort();
  // Closing the pack must also return 1, or the lesson counts as failed.
  if (PKG_ClosePack(handle, 0) != 1) std::abort();
}

ViewerServices BenchViewerServices::Services() {
  // Every writable folder lies under m_root and both waiting pictures come from m_data, so a fresh
  // root gives each benchmark its own places.
  return ViewerServices{
      m_prompts,
      m_shell,
      m_http,
      m_dialogs,
      {m_root / "_Temp0", m_root / "c", m_data / "temp.jpg", m_data / "temp1.jpg"},
      m_data,
      m_root / "w",
      m_root / "c",
      m_root / "s",
      {}};
}

bool WaitForViewerEntry(const TPkgReaderForm& form, QSignalSpy& loaded, int waitMs) {
  while (loaded.wait(waitMs)) {
    // A successful load alone is not enough, because the window may first load its waiting
    // picture; the wait goes on until the opener reports a shown file.
    if (loaded.last().value(0).toBool() && !form.Session().Opener().ShownFile().empty())
      return true;
  }
  return false;
}

void PrepareOffscreenBrowser() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // These variables must be set before QApplication and the engine start.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  package_viewing::PrepareWebEngine();
}

void WarmUpBrowser() {
  QWebEngineView warm;
  QSignalSpy loaded(&warm, &QWebEngineView::loadFinished);
  warm.setHtml(QStringLiteral("<p>warm</p>"));
  // The result is ignored: if nothing loads in time, the warm-up simply ends.
  loaded.wait(kBrowserStartMs);
}

}  // namespace meridoc::bench
