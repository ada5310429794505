// The tool's windows and the application's minimise and restore.
#include "listentest/forms/listentest_app.h"

#include <QEvent>

#include "listentest/forms/answer_box.h"
#include "listentest/forms/composer_form.h"
#include "listentest/forms/listentest_about_box.h"
#include "listentest/forms/open_paper_dialog.h"
#include "listentest/forms/preview_form.h"
#include "listentest/forms/settings_dialog.h"
#include "listentest/forms/test_form.h"

namespace listentest {

// Members are built in declaration order, and the instance listener comes last. Its callbacks use
// the composer form, which is only created in the body below; they run only after
// ListenForLaterStarts starts listening.
ListenTestApp::ListenTestApp(ToolServices services)
    : m_services(std::move(services)),
      m_store(m_services.folders.papers),
      m_composer(m_services.prompts, m_services.unpacker, m_store),
      m_instanceListener({[this] { BringToFront(); }, [this] { m_composerForm->close(); }}) {
  QString missing;
  // Missing prompt sounds do not stop construction: the test window gets empty sounds, and the
  // composer reports the gap after it is shown.
  const PromptSounds sounds =
      FindPromptSounds(m_services.folders.data, missing).value_or(PromptSounds());
  m_composer.SetItemFolder(RememberedFolder(m_services.folders.itemFolderState));
  // Each window is stored in m_windows as soon as it exists, so windows made later can reach the
  // earlier ones through the shared ToolWindows.
  m_windows.composer = &m_composer;
  m_composerForm = std::make_unique<TForm1>(m_services, m_windows);
  m_windows.composerForm = m_composerForm.get();
  m_preview = std::make_unique<TForm4>(m_services, m_windows);
  m_windows.preview = m_preview.get();
  m_test = std::make_unique<TForm2>(m_services, m_windows, sounds);
  m_windows.test = m_test.get();
  m_settings = std::make_unique<TForm3>();
  m_windows.settings = m_settings.get();
  // Above the composer, so that a message box closing over both does not bury it.
  m_openPaper = std::make_unique<TForm5>(m_composer, m_composerForm.get());
  m_windows.openPaper = m_openPaper.get();
  m_about = std::make_unique<TForm6>();
  m_windows.about = m_about.get();
  m_answer = std::make_unique<TForm7>();
  m_windows.answer = m_answer.get();

  connect(m_composerForm.get(), &TForm1::ProgramEnded, this, &ListenTestApp::ProgramEnded);
  // Minimise and restore are followed on the three main windows only; the dialogs are not watched.
  for (QWidget* window : MainWindows()) window->installEventFilter(this);
}

// Setting `ending` first keeps hide handlers from reshowing windows. Removing the filters keeps
// window state changes during destruction from reaching OnMinimize. The player error handlers are
// cleared because the preview's handler refers to the preview window, while the players, declared
// earlier in main, outlive the tool.
ListenTestApp::~ListenTestApp() {
  // Windows hidden while they are destroyed must not show one another again.
  m_windows.ending = true;
  for (QWidget* window : MainWindows()) window->removeEventFilter(this);
  m_services.testPlayer.SetErrorHandler(nullptr);
  m_services.previewPlayer.SetErrorHandler(nullptr);
}

void ListenTestApp::Start() {
  m_composer.PrepareFolders();
  m_composerForm->show();
}

bool ListenTestApp::ListenForLaterStarts() { return m_instanceListener.Listen(kInstanceTitle); }

// The front window is chosen in this order: the test window if visible, then a preview that is up
// while the composer is hidden, then the composer.
void ListenTestApp::BringToFront() {
  QWidget* front = m_composerForm.get();
  if (m_test->isVisible())
    front = m_test.get();
  else if (m_preview->isVisible() && !m_composerForm->isVisible())
    front = m_preview.get();  // an item preview stands in for the composer
  // Restoring one window restores every window that was up when the tool was minimised.
  if (front->isMinimized())
    front->showNormal();
  else
    front->show();
  front->raise();
  front->activateWindow();
}

// The order here matches m_restoreFlags: composer, test window, preview window.
std::array<QWidget*, 3> ListenTestApp::MainWindows() const {
  return {m_composerForm.get(), m_test.get(), m_preview.get()};
}

// m_minimized turns the state changes of each window into one minimise and one restore. When
// OnMinimize minimises the other windows, their own state changes find m_minimized already set and
// do nothing. The event is always passed on.
bool ListenTestApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !m_windows.ending) {
    const bool minimized = static_cast<QWidget*>(watched)->isMinimized();
    if (minimized && !m_minimized)
      OnMinimize();
    else if (!minimized && m_minimized)
      OnRestore();
  }
  return QObject::eventFilter(watched, event);
}

// The visible windows are recorded first and then minimised, skipping any already minimised.
void ListenTestApp::OnMinimize() {
  m_minimized = true;
  const std::array<QWidget*, 3> windows = MainWindows();
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i]->isVisible()) m_restoreFlags[i] = true;
  // The whole application goes down together.
  for (QWidget* window : windows)
    if (window->isVisible() && !window->isMinimized()) window->showMinimized();
}

// Every flagged window is restored, including one that was visible only at an earlier minimise.
void ListenTestApp::OnRestore() {
  m_minimized = false;
  const std::array<QWidget*, 3> windows = MainWindows();
  for (size_t i = 0; i < windows.size(); ++i)
    if (m_restoreFlags[i]) windows[i]->showNormal();
}

}  // namespace listentest
