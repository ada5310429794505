// Live controls in the instance registry.
#include "sorvane/control_presence.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace sorvane {
namespace {

// The instance registry names a socket "i-" and the title's UTF-8 bytes in hex.
QString SocketPrefix() {
  return QStringLiteral("i-") + QString::fromLatin1(kControlTitlePrefix.toUtf8().toHex());
}

QString OwnProcessPrefix() {
  return kControlTitlePrefix + QString::number(getpid()) + QLatin1Char('.');
}

// The announced controls of this process. Asking them through their sockets would wait for an
// answer that only this thread's event loop, busy asking, could give.
std::mutex g_liveMutex;
std::set<QString>& LiveInThisProcess() {
  static std::set<QString> titles;
  return titles;
}

QString NextTitle() {
  static std::atomic<unsigned> next{1};
  return OwnProcessPrefix() + QString::number(next++);
}

}  // namespace

std::vector<QString> ListedControlTitles() {
  std::vector<QString> titles;
  const std::optional<std::filesystem::path> folder = platform::InstanceSocketFolder();
  if (!folder) return titles;
  const QString prefix = SocketPrefix();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (!name.startsWith(prefix)) continue;
    const QByteArray title = QByteArray::fromHex(name.mid(2).toLatin1());
    titles.push_back(QString::fromUtf8(title));
  }
  return titles;
}

bool AnyOtherLiveControl(platform::InstanceFinder& finder, const QString& ownTitle) {
  {
    std::lock_guard lock(g_liveMutex);
    for (const QString& title : LiveInThisProcess())
      if (title != ownTitle) return true;
  }
  const QString ownProcess = OwnProcessPrefix();
  for (const QString& title : ListedControlTitles()) {
    // A socket under this process's number that is not announced here is a dead process's.
    if (title.startsWith(ownProcess)) continue;
    if (finder.Find(title)) return true;
  }
  return false;
}

ControlPresence::ControlPresence() : m_title(NextTitle()) {}

ControlPresence::~ControlPresence() {
  std::lock_guard lock(g_liveMutex);
  LiveInThisProcess().erase(m_title);
}

bool ControlPresence::Announce() {
  {
    std::lock_guard lock(g_liveMutex);
    LiveInThisProcess().insert(m_title);
  }
  // Others only look for us; raising or closing a control is its host's business.
  m_listener = std::make_unique<platform::InstanceListener>(
      platform::InstanceListener::Handlers{[] {}, [] {}});
  return m_listener->Listen(m_title);
}

}  // namespace sorvane
