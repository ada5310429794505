// OpenAddress: local paths as they are, HTTP addresses downloaded into a fresh working folder.
#include <gtest/gtest.h>

#include "meridoc/tests/viewer_fixtures.h"
#include "meridoc/viewer_session.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSurface;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class ViewerSessionTest : public ::testing::Test {
 protected:
  ViewerSessionTest()
      : m_places{m_root.Root() / "tmp" / "_Temp0", m_root.Root() / "c", m_root.Root() / "temp.jpg",
                 m_root.Root() / "temp1.jpg"},
        m_session(m_surface, m_shell, m_prompts, m_http, m_places) {}

  testing::UserRootFixture m_root;
  OpenerPlaces m_places;
  RecordingSurface m_surface;
  platform::FakeShellOpener m_shell;
  platform::ScriptedPrompts m_prompts;
  platform::FakeHttpClient m_http;
  ViewerSession m_session;
};

TEST_F(ViewerSessionTest, LocalPathIsOpenedWhereItIs) {
  const fs::path page = m_root.Root() / "page.htm";
  WriteFileBytes(page, "<p>x</p>");
  m_session.OpenAddress(QString::fromStdString(page.string()));
  EXPECT_EQ(m_session.CurrentFile(), page);
  EXPECT_EQ(m_surface.navigations.back().file, page);
  EXPECT_TRUE(m_http.requests.empty());
}

TEST_F(ViewerSessionTest, MissingLocalFileGivesTheBox) {
  m_session.OpenAddress(QStringLiteral("/nowhere/a.pkg"));
  EXPECT_EQ(m_prompts.MessageTexts(),
            std::vector<QString>{QStringLiteral("/nowhere/a.pkg不存在!")});
  EXPECT_TRUE(m_surface.navigations.empty());
}

TEST_F(ViewerSessionTest, HttpAddressInAnyCaseIsDownloadedIntoAFreshWorkingFolder) {
  m_http.replies["http://127.0.0.1/www/a.htm"] = "<p>downloaded</p>";
  m_session.OpenAddress(QStringLiteral("http://127.0.0.1/www/a.htm"));
  ASSERT_EQ(m_http.targets.size(), 1u);
  const fs::path target = m_http.targets[0];
  EXPECT_EQ(target.filename(), "a.htm");
  EXPECT_EQ(target.parent_path().parent_path(), m_places.tempRoot);
  EXPECT_EQ(ReadFileBytes(target), "<p>downloaded</p>");
  EXPECT_EQ(m_session.CurrentFile(), target);
  EXPECT_EQ(m_surface.titles.front(), QStringLiteral("正在下载http://127.0.0.1/www/a.htm"));
  EXPECT_EQ(m_surface.navigations.back().file, target);
  EXPECT_EQ(m_prompts.busyDepth, 0);
  EXPECT_FALSE(m_session.IsDownloading());

  m_http.replies["HTTP://127.0.0.1/www/B.HTM"] = "x";
  m_session.OpenAddress(QStringLiteral("HTTP://127.0.0.1/www/B.HTM"));
  EXPECT_EQ(m_session.CurrentFile().filename(), "B.HTM");
  EXPECT_NE(m_session.CurrentFile().parent_path(), target.parent_path());
}

TEST_F(ViewerSessionTest, HostileNamesStayInTheWorkingFolder) {
  const QString address = QStringLiteral("http://127.0.0.1/..%2F..%2Fevil.pkg");
  m_http.replies[address.toUtf8()] = "x";
  m_session.OpenAddress(address);
  ASSERT_EQ(m_http.targets.size(), 1u);
  EXPECT_EQ(m_http.targets[0].filename(), "evil.pkg");
  EXPECT_EQ(m_http.targets[0].parent_path().parent_path(), m_places.tempRoot);
  EXPECT_FALSE(fs::exists(m_root.Root() / "evil.pkg"));
}

TEST_F(ViewerSessionTest, FailedDownloadNamesTheAddressWithoutPasswordAndGivesTheBox) {
  m_session.OpenAddress(QStringLiteral("http://u:secret@127.0.0.1/gone.pkg?Password=secret"));
  bool failureShown = false;
  for (const QString& title : m_surface.titles) {
    EXPECT_FALSE(title.contains(QStringLiteral("secret")));
    if (title == QStringLiteral("下载http://127.0.0.1/gone.pkg失败")) failureShown = true;
  }
  EXPECT_TRUE(failureShown);
  EXPECT_EQ(m_surface.title, QString());
  ASSERT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_TRUE(m_prompts.messages[0].text.endsWith(QStringLiteral("gone.pkg不存在!")));
  EXPECT_FALSE(m_prompts.messages[0].text.contains(QStringLiteral("secret")));
}

}  // namespace
}  // namespace meridoc
