// OpenAddress: local paths as they are, HTTP addresses downloaded into a fresh working folder.
#include <gtest/gtest.h>

#include "common/server_settings.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "meridoc/viewer_session.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "platform/registry/registry.h"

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

TEST_F(ViewerSessionTest, ASavedCopyStaysAFileFromTheNetwork) {
  // Saving a copy makes the downloaded file the current one; opening it again still asks.
  const QString address = QStringLiteral("http://127.0.0.1/m/run.sh");
  m_http.replies[address.toUtf8()] = "#!/bin/sh\nid\n";
  const std::optional<fs::path> copy = m_session.FetchInto(address, m_root.Root() / "webtemp");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, m_root.Root() / "webtemp" / "run.sh");
  EXPECT_EQ(m_session.CurrentFile(), *copy);
  EXPECT_EQ(m_session.CurrentOrigin(), MaterialOrigin::Network(address));

  m_prompts.yesNoAnswers = {false, true};
  m_session.OpenCurrent();  // the next activation
  EXPECT_TRUE(m_shell.opened.empty());
  ASSERT_EQ(m_prompts.questions.size(), 1u);
  EXPECT_TRUE(m_prompts.questions[0].text.contains(QStringLiteral("run.sh")));
  EXPECT_TRUE(m_prompts.questions[0].text.contains(address));
  m_session.OpenCurrent();
  EXPECT_EQ(m_shell.opened, std::vector<fs::path>{*copy});

  // A local file chosen afterwards is the user's own again.
  m_session.SetCurrentFile(m_root.Root() / "mine.sh");
  m_session.OpenCurrent();
  EXPECT_EQ(m_shell.opened.size(), 2u);
  EXPECT_EQ(m_prompts.questions.size(), 2u);
}

TEST_F(ViewerSessionTest, ServedNamesDecideHowTheDownloadOpens) {
  const QByteArray query = "http://127.0.0.1/GetFile.asp?f=lesson.pkg";
  const QByteArray header = "http://127.0.0.1/GetFile.asp?id=9";
  testing::BuildPackage(m_root.Root() / "src.pkg",
                        {{"index.htm", "<p>x</p>"},
                         {"pkg.spn", testing::Description("index.htm", "学科=x\r\n标题=课\r\n")}},
                        m_root.Root() / "src");
  m_http.replies[query] = QByteArray::fromStdString(ReadFileBytes(m_root.Root() / "src.pkg"));
  m_http.replies[header] = m_http.replies[query];
  m_http.dispositions[header] = "attachment; filename=\"../lesson2.pkg\"";
  for (const QByteArray& address : {query, header}) {
    SCOPED_TRACE(address.toStdString());
    m_shell.opened.clear();
    m_session.OpenAddress(QString::fromUtf8(address));
    EXPECT_EQ(UpperExtension(m_session.CurrentFile()), QStringLiteral(".PKG"));
    EXPECT_EQ(m_session.CurrentFile().parent_path().parent_path(), m_places.tempRoot);
    EXPECT_EQ(m_surface.title, QStringLiteral("课"));  // unpacked, not handed to the desktop
    EXPECT_TRUE(m_shell.opened.empty());
  }
  EXPECT_EQ(m_http.targets[1].filename(), "lesson2.pkg");
}

TEST_F(ViewerSessionTest, DownloadsAreBoundedByTheSetting) {
  m_http.replies["http://127.0.0.1/big.pkg"] = QByteArray(3 << 20, 'x');
  m_session.OpenAddress(QStringLiteral("http://127.0.0.1/big.pkg"));
  EXPECT_EQ(m_http.fileLimits.back(), common::kDefaultDownloadLimitBytes);

  platform::registry::WriteString(platform::registry::Hive::kCurrentUser,
                                  common::kViewerRegistryKey, common::kDownloadLimitValue, "2");
  m_prompts.messages.clear();
  m_session.OpenAddress(QStringLiteral("http://127.0.0.1/big.pkg"));
  EXPECT_EQ(m_http.fileLimits.back(), int64_t{2} << 20);
  EXPECT_TRUE(m_surface.status.startsWith(QStringLiteral("下载失败：")))
      << m_surface.status.toStdString();
  ASSERT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_TRUE(m_prompts.messages[0].text.endsWith(QStringLiteral("big.pkg不存在!")));
}

}  // namespace
}  // namespace meridoc
