// What the benchmarks that time the viewer window share: a large lesson package made with a
// fixed seed, the fakes and folders the window needs, and waiting for its entry page.
#pragma once

#include <QSignalSpy>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/forms/tests/no_viewer_dialogs.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"

namespace meridoc::bench {

// Writes a lesson into `source` (an entry page, a description titled "春晓", and pictures making
// about `totalBytes`: half noise, half repeated text, so the compressor has work of both kinds)
// and packs it into `package` with the package library. Fixed seed. Aborts when packing fails.
void BuildBenchLesson(const std::filesystem::path& source, const std::filesystem::path& package,
                      size_t totalBytes);

// The fakes a viewer window talks to, and its folders under `root`, with the installed data
// (pictures, help) from `dataFolder`.
class BenchViewerServices {
 public:
  explicit BenchViewerServices(std::filesystem::path root, std::filesystem::path dataFolder)
      : m_root(std::move(root)), m_data(std::move(dataFolder)) {}
  ViewerServices Services();

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_data;
  platform::ScriptedPrompts m_prompts;
  platform::FakeShellOpener m_shell;
  platform::FakeHttpClient m_http;
  NoViewerDialogs m_dialogs;
};

// Waits (at most waitMs for each load) until the window has loaded its entry page: the picture
// it shows first is loaded before it. `loaded` watches the window's LoadFinished.
bool WaitForViewerEntry(const TPkgReaderForm& form, QSignalSpy& loaded, int waitMs);

// Sets up the process for offscreen windows with the browser engine; call before QApplication.
void PrepareOffscreenBrowser();

// Starts the browser engine once, so that no timing includes its start.
void WarmUpBrowser();

}  // namespace meridoc::bench
