// The page host with the real viewer control (libsorvane.so, registered in the tests' private
// store) on the material server's demo pages (server on 127.0.0.64): the control fetches the
// package its page names and shows the entry page and title; and two page host programs at once.
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "platform/com/loader.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "sorvane/host/hosted_control_ids.h"
#include "sorvane/host/page_host_window.h"
#include "testing/temp_dir.h"

namespace sorvane::host {
namespace {

namespace fs = std::filesystem;

// Ninety seconds for each wait, long enough for the control to fetch a package and for its browser
// engine to load the entry page.
constexpr int kWaitMs = 90000;

// Each test registers the real control module, then starts a material server with demo pages in
// its own temporary folder; page names such as "demo/control-http.htm" are appended straight to
// its base address.
class PageHostControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The control goes into the run's private store that main sets up, so the host can create it
    // by its class id.
    ASSERT_EQ(platform::com::CallRegisterServer(SORVANE_MODULE_PATH, &error), platform::com::S_OK)
        << error;
    m_server = std::make_unique<materialserver_test::MaterialServerProcess>(
        "127.0.0.64", m_dir / "server",
        std::vector<std::string>{"--demo-password", "pagehost-test"},
        materialserver_test::ServerErrors::kWithOutput);
    m_base = QString::fromStdString(m_server->BaseUrl());
    // An empty base address means the server did not come up; its start output is printed to say
    // why.
    ASSERT_FALSE(m_base.isEmpty()) << m_server->StartOutput();
  }

  // The control's title line is the label named "StaTitle" inside the form; a marker text is
  // returned when the host window holds no such label.
  static QString TitleLine(PageHostWindow& window) {
    auto* title = window.ControlParent()->findChild<QLabel*>(QStringLiteral("StaTitle"));
    return title ? title->text() : QStringLiteral("<no title line>");
  }

  testing_support::TempDir m_dir;
  std::unique_ptr<materialserver_test::MaterialServerProcess> m_server;
  QString m_base;
};

TEST_F(PageHostControlTest, DemoPagesShowTheirPackagesInTheControl) {
  const struct {
    const char* page;
    QString title;
  } rows[] = {
      {"demo/control-relative.htm", QStringLiteral("春晓")},
      {"demo/control-http.htm", QStringLiteral("静夜思")},
  };
  // Each page gets its own module loader and window, so one row's control is gone before the next
  // is created.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    platform::com::ModuleLoader loader;
    {
      PageHostWindow window(loader, kSorvanXClsid);
      window.resize(1000, 760);
      window.show();
      QSignalSpy entry(&window, &PageHostWindow::ControlPageLoaded);
      window.Open(QUrl(m_base + QString::fromLatin1(row.page)));
      // ControlPageLoaded fires once the control's browser has finished the package's entry page;
      // on a timeout the title line is printed, since the control reports failures there.
      ASSERT_TRUE(entry.wait(kWaitMs)) << "title line: " << TitleLine(window).toStdString();
      // The signal's first argument is the loaded address; the entry page of both demo packages is
      // index.htm.
      EXPECT_TRUE(entry.first().first().toUrl().path().endsWith(QStringLiteral("/index.htm")));
      ASSERT_EQ(window.Controls().size(), 1u);
      EXPECT_TRUE(window.Controls()[0]->IsRunning());
      EXPECT_EQ(TitleLine(window), row.title);
      auto* form = window.ControlParent()->findChild<QWidget*>(QStringLiteral("TSorvanX"));
      ASSERT_NE(form, nullptr);
      // The size comes from the page's element through SetObjectRects; 760 x 520 is below the
      // form's 770 x 570 maximum, which PlaceIn would otherwise clamp to.
      EXPECT_EQ(form->size(), QSize(760, 520));
    }
    // The form hands its browser and profile to deleteLater; running the deferred deletions here
    // ends them before the next loader is made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PageHostControlTest, MissingPackageIsReportedInTheTitleLine) {
  platform::com::ModuleLoader loader;
  {
    PageHostWindow window(loader, kSorvanXClsid);
    window.show();
    QSignalSpy entry(&window, &PageHostWindow::ControlPageLoaded);
    // This page names a package that the server does not have.
    window.Open(QUrl(m_base + QStringLiteral("demo/control-missing.htm")));
    // The control reports the failed download, with the full package address, in its title line;
    // the macro keeps processing events and comparing until the text matches or the wait runs out.
    QTRY_COMPARE_WITH_TIMEOUT(
        TitleLine(window), QStringLiteral("下载") + m_base + QStringLiteral("demo/missing.pkg失败"),
        kWaitMs);
    // A failed download never loads an entry page.
    EXPECT_TRUE(entry.isEmpty());
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PageHostControlTest, SeveralHostProgramsRunAtOnce) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With this variable set, each page host program is expected to exit by itself with code 0 after
  // printing when its control page loaded; offscreen lets it run without a display.
  environment.insert(QStringLiteral("QELDA_PAGEHOST_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Both programs are started before either is waited for, so their controls run at the same time,
  // each in its own process.
  QProcess hosts[2];
  const char* pages[] = {"demo/control-relative.htm", "demo/control-http.htm"};
  for (int i = 0; i < 2; ++i) {
    hosts[i].setProcessEnvironment(environment);
    hosts[i].start(QStringLiteral(PAGEHOST_PROGRAM), {m_base + QString::fromLatin1(pages[i])});
  }
  for (QProcess& host : hosts) {
    ASSERT_TRUE(host.waitForFinished(kWaitMs));
    const QString output = QString::fromUtf8(host.readAllStandardOutput());
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    // Each program prints the loaded control page's address and the time it took; any scheme and
    // host are accepted.
    EXPECT_TRUE(output.contains(QRegularExpression(
        QStringLiteral("pagehost: control page \\S+://\\S+/index.htm loaded after \\d+ ms"))))
        << output.toStdString();
  }
}

}  // namespace
}  // namespace sorvane::host
