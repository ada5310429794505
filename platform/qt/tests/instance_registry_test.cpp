// The instance registry: finding, raising and closing an instance that listens on another
// thread's event loop, and a dead instance's socket.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/qt/instance_registry.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

const QString kTitle = QStringLiteral("QUMAX-PKG浏览器 - 1");

// A listener living on its own thread, as another process's main loop would.
class ListenerThread {
 public:
  explicit ListenerThread(const QString& title) {
    m_thread.reset(QThread::create([this, title] {
      QEventLoop loop;
      InstanceListener listener({[this] { ++raised; },
                                 [this] {
                                   // The close is done (registry written) before the answer.
                                   QThread::msleep(50);
                                   closedDone = true;
                                 }});
      listening = listener.Listen(title);
      started = true;
      m_loop = &loop;
      if (listening) loop.exec();
    }));
    m_thread->start();
    while (!started) QThread::yieldCurrentThread();
  }
  ~ListenerThread() {
    if (listening) QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
    m_thread->wait();
  }

  std::atomic<bool> started{false};
  std::atomic<bool> listening{false};
  std::atomic<int> raised{0};
  std::atomic<bool> closedDone{false};

 private:
  std::unique_ptr<QThread> m_thread;
  QEventLoop* m_loop = nullptr;
};

class InstanceRegistryTest : public ::testing::Test {
 protected:
  InstanceRegistryTest() : m_runtime("XDG_RUNTIME_DIR", m_dir.Path().string()) {
    chmod(m_dir.Path().c_str(), 0700);
  }
  TempDir m_dir;
  ScopedEnv m_runtime;
};

TEST_F(InstanceRegistryTest, SocketsLiveInThePrivateRuntimeFolder) {
  const auto path = InstanceSocketPath(kTitle);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), m_dir.Path() / "qelda-instances");
  struct stat info {};
  ASSERT_EQ(stat(path->parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A runtime folder others can enter is not used: the private temporary folder is.
  chmod(m_dir.Path().c_str(), 0755);
  const ScopedEnv tmp("TMPDIR", (m_dir.Path() / "tmp").string());
  const auto fallback = InstanceSocketPath(kTitle);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->parent_path(), m_dir.Path() / "tmp" / "qelda-instances");
}

TEST_F(InstanceRegistryTest, FindRaiseAndCloseAndWait) {
  LocalSocketInstanceFinder finder;
  EXPECT_FALSE(finder.Find(kTitle));
  ListenerThread instance(kTitle);
  ASSERT_TRUE(instance.listening);
  EXPECT_TRUE(finder.Find(kTitle));
  EXPECT_FALSE(finder.Find(QStringLiteral("QUMAX-PKG浏览器 - 2")));
  EXPECT_TRUE(finder.Raise(kTitle));
  EXPECT_EQ(instance.raised, 1);
  EXPECT_TRUE(finder.CloseAndWait(kTitle));
  EXPECT_TRUE(instance.closedDone);  // answered only after the close handler finished

  // A second instance cannot take a title a live one answers under.
  InstanceListener second({});
  EXPECT_FALSE(second.Listen(kTitle));
}

TEST_F(InstanceRegistryTest, ADeadInstancesSocketIsNeitherFoundNorInTheWay) {
  // A socket file bound and never closed cleanly, as a crashed process leaves it.
  const auto path = InstanceSocketPath(kTitle);
  ASSERT_TRUE(path);
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path->c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(*path));
  LocalSocketInstanceFinder finder;
  EXPECT_FALSE(finder.Find(kTitle));
  EXPECT_FALSE(finder.CloseAndWait(kTitle));

  ListenerThread instance(kTitle);
  EXPECT_TRUE(instance.listening);
  EXPECT_TRUE(finder.Find(kTitle));
}

}  // namespace
}  // namespace platform
