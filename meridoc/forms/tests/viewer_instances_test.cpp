// Several viewer processes at once, each a real `meridoc` offscreen: slots and titles, the same
// file raised instead of opened twice, the limit of three with its close-and-wait, and a crashed
// window's socket. The fourth start runs in this process with the question answered here.
#include <QProcess>
#include <QTest>

#include <signal.h>

#include <gtest/gtest.h>

#include <memory>

#include "meridoc/tests/viewer_fixtures.h"
#include "meridoc/viewer_startup.h"
#include "platform/qt/instance_registry.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
constexpr const char* kKey = "Software\\QELDA\\MERIDOC";

std::optional<std::string> Value(const std::string& name) {
  return reg::ReadString(reg::Hive::kCurrentUser, kKey, name);
}

template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs = 60000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (predicate()) return true;
    QTest::qWait(50);
  }
  return predicate();
}

class ViewerInstancesTest : public ::testing::Test {
 protected:
  ViewerInstancesTest()
      : m_platform("QT_QPA_PLATFORM", "offscreen"), m_sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1") {}
  ~ViewerInstancesTest() override {
    for (auto& process : m_processes) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  fs::path Page(const std::string& name) {
    testing_support::WriteFileBytes(m_root.Root() / name, "<html><body>" + name + "</body></html>");
    return name;
  }

  QProcess& Start(const fs::path& file) {
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess& process = *m_processes.back();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Files are named relative to the root: an argument holding "-f" and "-t" is cut up, and a
    // random temporary folder name may hold them.
    process.setWorkingDirectory(QString::fromStdString(m_root.Root().string()));
    process.start(QStringLiteral(MERIDOC_PROGRAM), {QString::fromStdString(file.string())});
    EXPECT_TRUE(process.waitForStarted(10000));
    return process;
  }

  bool WindowAnswers(int slot) { return m_finder.Find(ApplicationTitle(slot)); }

  testing::UserRootFixture m_root;
  testing_support::ScopedEnv m_platform;
  testing_support::ScopedEnv m_sandbox;
  platform::LocalSocketInstanceFinder m_finder;
  std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ViewerInstancesTest, ThreeWindowsTheSameFileAgainAndTheFourthWithCloseAndWait) {
  const fs::path a = Page("a.htm"), b = Page("b.htm"), c = Page("c.htm"), d = Page("d.htm");
  QProcess& first = Start(a);
  ASSERT_TRUE(WaitUntil([&] { return WindowAnswers(1); }));
  Start(b);
  ASSERT_TRUE(WaitUntil([&] { return WindowAnswers(2); }));
  Start(c);
  ASSERT_TRUE(WaitUntil([&] { return WindowAnswers(3); }));
  EXPECT_EQ(Value("opennum"), "3");
  EXPECT_EQ(Value("FileName1"), a.string());
  EXPECT_EQ(Value("FileName2"), b.string());
  EXPECT_EQ(Value("FileName3"), c.string());

  // The same file again raises the window showing it and ends without a window of its own.
  QProcess& again = Start(b);
  ASSERT_TRUE(again.waitForFinished(60000));
  EXPECT_EQ(again.exitCode(), 0);
  EXPECT_EQ(Value("opennum"), "3");

  // A fourth start asks; "No" ends it and leaves the three alone.
  ViewerRegistry registry;
  platform::ScriptedPrompts prompts;
  prompts.yesNoAnswers = {false, true};
  EXPECT_EQ(ViewerStartup(registry, m_finder, prompts).Run({d.string()}), std::nullopt);
  EXPECT_EQ(prompts.questions.size(), 1u);
  EXPECT_TRUE(WindowAnswers(1));

  // "Yes" closes the window of slot 1 and returns only once it has updated the registry.
  EXPECT_EQ(ViewerStartup(registry, m_finder, prompts).Run({d.string()}), d.string());
  EXPECT_EQ(Value("opennum"), "2");
  EXPECT_EQ(Value("FileName1"), std::nullopt);
  EXPECT_FALSE(WindowAnswers(1));
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);

  // The new window takes the freed slot.
  Start(d);
  ASSERT_TRUE(WaitUntil([&] { return WindowAnswers(1); }));
  EXPECT_EQ(Value("FileName1"), d.string());
  EXPECT_EQ(Value("opennum"), "3");
}

TEST_F(ViewerInstancesTest, ACrashedWindowsSocketIsNotTakenForAWindowAndDoesNotBlockANewOne) {
  const fs::path a = Page("a.htm");
  QProcess& crashed = Start(a);
  ASSERT_TRUE(WaitUntil([&] { return WindowAnswers(1); }));
  ::kill(static_cast<pid_t>(crashed.processId()), SIGKILL);
  ASSERT_TRUE(crashed.waitForFinished(10000));
  const auto socket = platform::InstanceSocketPath(ApplicationTitle(1));
  ASSERT_TRUE(socket);
  EXPECT_TRUE(fs::exists(*socket));  // left behind
  EXPECT_FALSE(WindowAnswers(1));
  EXPECT_EQ(Value("opennum"), "1");  // stale

  // No live viewer: the key is reset, so the crashed window's file opens again in slot 1.
  QProcess& next = Start(a);
  ASSERT_TRUE(WaitUntil([&] { return WindowAnswers(1); }));
  EXPECT_EQ(Value("opennum"), "1");
  EXPECT_EQ(Value("FileName1"), a.string());
  EXPECT_EQ(next.state(), QProcess::Running);
}

}  // namespace
}  // namespace meridoc
