// xdg-open with its exit status.
#include "platform/qt/waiting_shell_opener.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <system_error>

namespace platform {

bool WaitingXdgShellOpener::Open(const std::filesystem::path& file) {
  std::error_code error;
  // A path that cannot be made absolute fails before any process is started.
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return false;
  // A process of its own that outlives this call when it has not ended in time.
  auto* process = new QProcess();
  // The process deletes itself once it finishes or fails to start, so it is freed even after this
  // call has returned.
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  QEventLoop loop;
  bool ended = false;
  bool ok = false;
  // These handlers capture locals of this call by reference; only a normal exit with code 0 counts
  // as opened.
  QObject::connect(process, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
    ended = true;
    ok = status == QProcess::NormalExit && code == 0;
    loop.quit();
  });
  QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    ended = true;
    ok = false;
    loop.quit();
  });
  QTimer::singleShot(kExitWaitMs, &loop, &QEventLoop::quit);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(QStringLiteral("xdg-open"), {QString::fromStdString(absolute.string())});
  // When a handler already set `ended` during start(), the wait is skipped.
  if (!ended) loop.exec();
  // Timed out: xdg-open is still running, which counts as started. The loop's handlers are
  // disconnected so that a later finish cannot touch this call's dead locals.
  if (!ended) {
    QObject::disconnect(process, nullptr, &loop, nullptr);
    return true;
  }
  return ok;
}

}  // namespace platform
