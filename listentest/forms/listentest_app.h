// The listening test tool as a whole: its windows created in order over the services handed in,
// the papers folder made ready, and the application's minimise and restore.
#pragma once

#include <QObject>

#include <array>
#include <memory>

#include "listentest/composer.h"
#include "listentest/forms/tool_windows.h"
#include "listentest/paper_store.h"
#include "platform/qt/instance_registry.h"

namespace listentest {

// The name a running tool is known by: its instance lock, and where a later start finds it.
inline const QString kInstanceTitle = QStringLiteral("听力测试");

class ListenTestApp final : public QObject {
  Q_OBJECT

 public:
  explicit ListenTestApp(ToolServices services);
  ~ListenTestApp() override;

  // Makes the papers folder ready and shows the composer.
  void Start();
  // From now on a later start of the tool brings this one to the front (see BringToFront). False
  // when that cannot be offered (another instance answers, or no private socket folder).
  bool ListenForLaterStarts();
  // Restores the tool when it is minimised and raises the window in use: the test window while a
  // test is shown, the preview while it stands in for the composer, else the composer.
  void BringToFront();

  ToolWindows& Windows() { return m_windows; }

 signals:
  // The composer closed: the program ends with `exitCode` (0, or 1 after a failed start).
  void ProgramEnded(int exitCode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnMinimize();
  void OnRestore();
  std::array<QWidget*, 3> MainWindows() const;

  ToolServices m_services;
  PaperStore m_store;
  Composer m_composer;
  ToolWindows m_windows;
  std::unique_ptr<TForm1> m_composerForm;
  std::unique_ptr<TForm4> m_preview;
  std::unique_ptr<TForm2> m_test;
  std::unique_ptr<TForm3> m_settings;
  std::unique_ptr<TForm5> m_openPaper;
  std::unique_ptr<TForm6> m_about;
  std::unique_ptr<TForm7> m_answer;
  // Composer, test window, preview window: visible when the application was minimised. A flag
  // once set stays set.
  std::array<bool, 3> m_restoreFlags{};
  bool m_minimized = false;
  platform::InstanceListener m_instanceListener;
};

}  // namespace listentest
