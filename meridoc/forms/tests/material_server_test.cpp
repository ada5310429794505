// The viewer against the material server stand-in on loopback: login with a password that needs
// encoding, folder navigation and going back, a wrong password, in the window the download and
// opening of a package with a Chinese title and the saving of a copy, and the browser's buttons
// and the maker's page on served pages. With
// MERIDOC_SCREENSHOT_DIR set the window's pictures are saved there (run under Xvfb with
// QT_QPA_PLATFORM=xcb for a real window; offscreen otherwise).
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <deque>

#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/forms/viewer_dialogs.h"
#include "meridoc/net_folder_browser.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "package_viewing/web/engine_setup.h"
#include "platform/qt/qt_http_client.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using testing_support::ReadFileBytes;

// Runs the viewer's network side against a separately built material server started on a loopback
// address. SetUp starts it with a demo password and a data folder, then reads its merged output
// until it prints the address it listens on. One test drives NetFolderBrowser directly over a real
// Qt HTTP client. The others build a TPkgReaderForm with scripted prompts, a fake shell and
// SavingDialogs and click its widgets by object name. The password holds a space, "&" and "#", so
// a login only succeeds when it is encoded; cut at "&" it becomes "s e", which the login test
// expects to fail.
const QString kPassword = QStringLiteral("s e&cret#1");

// The environment variable wins over the path fixed at build time; an empty or missing program
// makes SetUp skip the test.
QString ServerProgram() {
  const QString fromEnvironment = qEnvironmentVariable("QELDA_MATERIALSERVER_PROGRAM");
  return fromEnvironment.isEmpty() ? QStringLiteral(MATERIALSERVER_PROGRAM) : fromEnvironment;
}

// Open and save of a material set always answer "cancelled". The local file list and the save-copy
// target are whatever the test stored in `localFiles` and `saveAs` before clicking.
class SavingDialogs final : public ViewerDialogs {
 public:
  std::optional<QString> AskOpenMaterialSet(const QString&) override { return std::nullopt; }
  std::optional<QString> AskSaveMaterialSet(const QString&) override { return std::nullopt; }
  QStringList AskLocalFiles(const QString&) override { return localFiles; }
  std::optional<QString> AskSaveMaterialCopy(const QString&, const QString&,
                                             const QString&) override {
    return saveAs;
  }
  std::optional<QString> saveAs;
  QStringList localFiles;
};

class MaterialServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the server pick a free port. Merged channels mean the "listening on" line is found
  // whichever stream it is printed on. The loop stops when the pattern matches or when 20 seconds
  // pass with no new output; the captured group is "ip:port" without the scheme.
  void SetUp() override {
    if (ServerProgram().isEmpty() || !QFile::exists(ServerProgram()))
      GTEST_SKIP() << "the material server stand-in is not built";
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(ServerProgram(),
                   {QStringLiteral("--demo-password"), kPassword, QStringLiteral("127.0.0.32:0"),
                    QString::fromStdString((m_root.Root() / "server").string())});
    ASSERT_TRUE(m_server.waitForStarted(10000));
    const QRegularExpression where(QStringLiteral("listening on http://([0-9.]+:[0-9]+)/"));
    QByteArray output;
    while (!where.match(QString::fromUtf8(output)).hasMatch() && m_server.waitForReadyRead(20000))
      output += m_server.readAll();
    const auto match = where.match(QString::fromUtf8(output));
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    m_address = match.captured(1);
  }
  // A skipped or already exited server needs nothing. Otherwise it is asked to terminate and is
  // killed if it has not finished within 10 seconds.
  void TearDown() override {
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.terminate();
    if (!m_server.waitForFinished(10000)) m_server.kill();
  }

  // Keeps the browser's order, so comparing against a vector also checks the order of the listing.
  std::vector<QString> Names(const NetFolderBrowser& browser) {
    std::vector<QString> names;
    for (const NetEntry& entry : browser.Entries()) names.push_back(entry.name);
    return names;
  }

  testing::UserRootFixture m_root;
  QProcess m_server;
  QString m_address;
};

TEST_F(MaterialServerTest, LoginFoldersAndBackOverHttp) {
  platform::QtHttpClient http;
  platform::ScriptedPrompts prompts;
  // The wait callback returns at once, so any pause the browser asks for costs no time in the
  // test.
  NetFolderBrowser browser(http, prompts, [](std::chrono::milliseconds) {});
  ASSERT_TRUE(browser.Login(m_address, QStringLiteral("teacher"), kPassword, 0))
      << prompts.MessageTexts().size();
  EXPECT_EQ(Names(browser), (std::vector<QString>{QStringLiteral("语文"), QStringLiteral("自然"),
                                                  QStringLiteral("校园里的春天")}));
  // Inside a folder, row 0 is the "返回..." entry, so every real entry moves down one row: 古诗 is row
  // 1, and inside it 静夜思 is row 1.
  browser.Activate(0);  // 语文
  EXPECT_EQ(Names(browser), (std::vector<QString>{QStringLiteral("返回..."), QStringLiteral("古诗"),
                                                  QStringLiteral("春晓")}));
  browser.Activate(1);  // 古诗
  EXPECT_EQ(Names(browser),
            (std::vector<QString>{QStringLiteral("返回..."), QStringLiteral("静夜思")}));
  EXPECT_EQ(browser.Activate(1).openAddress,
            QStringLiteral("http://") + m_address + QStringLiteral("/materials/jingyesi.pkg"));
  // Two activations of row 0 climb from 古诗 to 语文 and then to the top, whose listing again has
  // three entries starting with 语文.
  browser.Activate(0);
  EXPECT_EQ(Names(browser), (std::vector<QString>{QStringLiteral("返回..."), QStringLiteral("古诗"),
                                                  QStringLiteral("春晓")}));
  browser.Activate(0);
  EXPECT_EQ(Names(browser).size(), 3u);
  EXPECT_EQ(Names(browser).front(), QStringLiteral("语文"));
  EXPECT_TRUE(prompts.messages.empty());

  // A wrong password, or the right one cut at its "&", gives no listing.
  for (const QString& wrong : {QStringLiteral("s e"), QStringLiteral("qelda")}) {
    NetFolderBrowser other(http, prompts, [](std::chrono::milliseconds) {});
    EXPECT_FALSE(other.Login(m_address, QStringLiteral("teacher"), wrong, 0));
  }
  EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>(2, kLoginFailedText));
}

// Only takes pictures when MERIDOC_SCREENSHOT_DIR is set. Under xcb it grabs window 0, which is
// the whole screen including the window's frame. It falls back to drawing the widget itself when
// that grab is empty or there is no screen.
class Shots {
 public:
  explicit Shots(QWidget& window) : m_window(window) {}
  void Take(const char* name) {
    const QString folder = qEnvironmentVariable("MERIDOC_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QTest::qWait(1500);  // let the page paint
    QPixmap picture;
    if (QGuiApplication::platformName() == QStringLiteral("xcb") && m_window.screen())
      picture = m_window.screen()->grabWindow(0);
    if (picture.isNull()) picture = m_window.grab();
    picture.save(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
  }

 private:
  QWidget& m_window;
};

// The window reads its server address, timeout and user name from these registry values. Reset
// clears anything an earlier test left, and the writes must come before the form is built.
TEST_F(MaterialServerTest, TheWindowOpensAndSavesMaterialsFromTheNetworkFolder) {
  const char* key = "Software\\QELDA\\MERIDOC";
  ViewerRegistry().Reset();
  reg::WriteString(reg::Hive::kCurrentUser, key, "IP", m_address.toStdString());
  reg::WriteString(reg::Hive::kCurrentUser, key, "TimeOut", "1");
  reg::WriteString(reg::Hive::kCurrentUser, key, "pkgUser", "teacher");

  // The window starts on a local package: the server's copy of the sample.
  const fs::path local = m_root.Root() / "server" / "www" / "materials" / "sample.pkg";
  // The form is given the relative name "sample.pkg", which resolves against this working folder.
  fs::current_path(local.parent_path());
  platform::ScriptedPrompts prompts;
  platform::FakeShellOpener shell;
  platform::QtHttpClient http;
  SavingDialogs dialogs;
  const fs::path data(MERIDOC_DATA_DIR);
  // Aggregate order: prompts, shell, http, dialogs, opener places, data folder, web temp, user
  // folder, sets folder, and an empty volume-control function. The library and maker address keep
  // their defaults.
  TPkgReaderForm form(ViewerServices{prompts,
                                     shell,
                                     http,
                                     dialogs,
                                     {m_root.Root() / "tmp" / "_Temp0", m_root.Root() / "c",
                                      data / "temp.jpg", data / "temp1.jpg"},
                                     data,
                                     m_root.Root() / "c" / "webtemp",
                                     m_root.Root() / "c",
                                     m_root.Root() / "sets",
                                     {}},
                      fs::path("sample.pkg"), nullptr);
  // The spy exists before show(), so the first page load after showing is caught.
  QSignalSpy loaded(&form, &TPkgReaderForm::LoadFinished);
  form.show();
  ASSERT_TRUE(loaded.wait(60000));
  Shots shots(form);
  auto* check = form.findChild<QCheckBox*>(QStringLiteral("checkabs"));
  QTest::mouseClick(check, Qt::LeftButton);
  shots.Take("1-sample-description");

  QTabBar* tabs = form.findChild<QTabWidget*>(QStringLiteral("AdvPage"))->tabBar();
  // Tab 2 is the network-folder page. The zero timer runs inside the modal login dialog's own
  // event loop, opened by the ToolButton13 click below: it types the password and presses OK.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("EdPass")), kPassword);
    dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("ToolButton13")), Qt::LeftButton);
  auto* listmed = form.findChild<QTreeWidget*>(QStringLiteral("listmed"));
  // After the login, the top of the server's tree has the same three entries as in the first test.
  ASSERT_EQ(listmed->topLevelItemCount(), 3);
  QApplication::processEvents();
  // A single click first selects the row. x = 20 falls in the first column, and y is the middle of
  // the row's rectangle.
  auto doubleClick = [listmed](int row) {
    const QPoint point(20, listmed->visualItemRect(listmed->topLevelItem(row)).center().y());
    QTest::mouseClick(listmed->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(listmed->viewport(), Qt::LeftButton, {}, point);
  };
  doubleClick(0);  // 语文
  ASSERT_EQ(listmed->topLevelItemCount(), 3);
  EXPECT_EQ(listmed->topLevelItem(2)->text(0), QStringLiteral("春晓"));
  shots.Take("2-network-folder");

  // The material downloads into a working folder and opens with its Chinese title.
  loaded.clear();
  // Row 2 inside 语文 is 春晓 (row 0 is the back entry). The title and file names are checked before
  // waiting for the load, so the download and the opening finish before the page has loaded.
  doubleClick(2);
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("StaTitle"))->text(), QStringLiteral("春晓"));
  EXPECT_EQ(form.Session().CurrentFile().filename(), "chunxiao.pkg");
  EXPECT_EQ(form.Session().Opener().ShownFile().filename(), "index.htm");
  ASSERT_TRUE(loaded.wait(60000));
  shots.Take("3-chunxiao-from-server");

  // Saving a copy downloads to c:\webtemp and copies it where the user says.
  const fs::path copy = m_root.Root() / "my-chunxiao.pkg";
  // TBMwebsave acts on the current row of listmed and asks SavingDialogs where to save, so both
  // are set before the click.
  dialogs.saveAs = QString::fromStdString(copy.string());
  listmed->setCurrentItem(listmed->topLevelItem(2));
  QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("TBMwebsave")), Qt::LeftButton);
  // The copy must match both the download in webtemp and the server's own file, so neither step
  // altered the bytes.
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(m_root.Root() / "c" / "webtemp" / "chunxiao.pkg"));
  EXPECT_EQ(ReadFileBytes(copy),
            ReadFileBytes(m_root.Root() / "server" / "www" / "materials" / "chunxiao.pkg"));

  // The material-set page with a few entries.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  auto* list = form.findChild<QTreeWidget*>(QStringLiteral("List"));
  // Tab 1 is the material-set page. TBAddLoacl takes these three paths from AskLocalFiles, and
  // each becomes one row.
  for (const char* name : {"sample.pkg", "chunxiao.pkg", "jingyesi.pkg"})
    dialogs.localFiles << QString::fromStdString((local.parent_path() / name).string());
  QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("TBAddLoacl")), Qt::LeftButton);
  ASSERT_EQ(list->topLevelItemCount(), 3);
  list->setCurrentItem(list->topLevelItem(1));
  shots.Take("4-material-set");
  EXPECT_TRUE(prompts.messages.empty());
  form.close();
  // Leaves the server's folder, which was made the working folder above, so that later tests do
  // not run inside it.
  fs::current_path("/");
}

// A server that takes connections and never answers: a page from it keeps loading.
class SilentServer {
 public:
  SilentServer() {
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) m_sockets.push_back(socket);
    });
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.33")), 0);
  }
  QUrl Url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.33:%1/%2").arg(m_server.serverPort()).arg(path));
  }
  size_t Connections() const { return m_sockets.size(); }

 private:
  QTcpServer m_server;
  std::vector<QTcpSocket*> m_sockets;  // owned by the server
};

// Waits until the browser shows `url` with the page title `title`; says what it shows otherwise.
::testing::AssertionResult ShowsPage(QWebEngineView* view, const QUrl& url, const QString& title) {
  // Polls for up to 30 seconds. On failure, the message gives the address and title actually
  // shown.
  if (QTest::qWaitFor([&] { return view->url() == url && view->title() == title; }, 30000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "shows " << view->url().toString().toStdString() << " \""
                                       << view->title().toStdString() << "\"";
}

TEST_F(MaterialServerTest, BrowserButtonsAndTheMakersPageOnServedPages) {
  ViewerRegistry().Reset();
  const fs::path www = m_root.Root() / "server" / "www";
  const auto writePage = [&](const char* name, const QString& title) {
    testing_support::WriteFileBytes(www / "browse" / name,
                                    (QStringLiteral("<html><head><meta charset='utf-8'><title>") +
                                     title + QStringLiteral("</title></head><body><h1>") + title +
                                     QStringLiteral("</h1></body></html>"))
                                        .toStdString());
  };
  fs::create_directories(www / "browse");
  writePage("one.htm", QStringLiteral("第一页"));
  writePage("two.htm", QStringLiteral("第二页"));
  writePage("maker.htm", QStringLiteral("制作者"));
  const QString served = QStringLiteral("http://") + m_address + QStringLiteral("/browse/");
  const QUrl oneUrl(served + QStringLiteral("one.htm"));
  const QUrl two(served + QStringLiteral("two.htm"));
  // The window starts on a local page.
  const fs::path start = m_root.Root() / "pages" / "start.htm";
  fs::create_directories(start.parent_path());
  testing_support::WriteFileBytes(start, "<html><head><title>start</title></head></html>");

  platform::ScriptedPrompts prompts;
  platform::FakeShellOpener shell;
  platform::QtHttpClient http;
  SavingDialogs dialogs;
  const fs::path data(MERIDOC_DATA_DIR);
  ViewerServices services{prompts,
                          shell,
                          http,
                          dialogs,
                          {m_root.Root() / "tmp" / "_Temp0", m_root.Root() / "c", data / "temp.jpg",
                           data / "temp1.jpg"},
                          data,
                          m_root.Root() / "c" / "webtemp",
                          m_root.Root() / "c",
                          m_root.Root() / "sets",
                          {}};
  // Points the maker's panel at a served page, so the test opens no outside site.
  services.makerAddress =
      QStringLiteral("http://") + m_address + QStringLiteral("/browse/maker.htm");
  TPkgReaderForm form(services, start, nullptr);
  form.show();
  auto* view = form.findChild<QWebEngineView*>();
  ASSERT_NE(view, nullptr);
  // A local page is shown under the package scheme, never from file://.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == QStringLiteral("start"); }, 30000));
  EXPECT_EQ(view->url().scheme().toStdString(), package_viewing::kPackageScheme);
  // The browser goes to two served pages (as addresses: a link followed without a real click
  // would be skipped by the browser's back).
  view->load(oneUrl);
  ASSERT_TRUE(ShowsPage(view, oneUrl, QStringLiteral("第一页")));
  const auto click = [&form](const char* name) {
    QTest::mouseClick(form.findChild<QToolButton*>(QString::fromLatin1(name)), Qt::LeftButton);
  };

  view->load(two);
  ASSERT_TRUE(ShowsPage(view, two, QStringLiteral("第二页")));
  click("TBBack");
  EXPECT_TRUE(ShowsPage(view, oneUrl, QStringLiteral("第一页")));
  click("TBForward");
  EXPECT_TRUE(ShowsPage(view, two, QStringLiteral("第二页")));

  // Refresh reads the page again from the server.
  writePage("two.htm", QStringLiteral("第二页（新）"));
  QSignalSpy loaded(&form, &TPkgReaderForm::LoadFinished);
  click("TBFresh");
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_TRUE(ShowsPage(view, two, QStringLiteral("第二页（新）")));

  // Stop ends a load that the server keeps waiting.
  SilentServer silent;
  QSignalSpy started(view, &QWebEngineView::loadStarted);
  loaded.clear();
  // The page itself starts this navigation. The checks below make sure the silent server got a
  // connection, loadStarted fired, and LoadFinished has not yet been emitted. Only then does
  // TBStop run, and it must end the load with LoadFinished(false).
  view->page()->runJavaScript(QStringLiteral("location.href = '%1'")
                                  .arg(silent.Url(QStringLiteral("slow.htm")).toString()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() > 0; }, 30000));
  ASSERT_FALSE(started.isEmpty());
  EXPECT_TRUE(loaded.isEmpty());
  click("TBStop");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000));
  EXPECT_FALSE(loaded.last().value(0).toBool());

  // The maker's page opens in a browser window of its own; the viewer's page stays.
  const QUrl shownBefore = view->url();
  const QWidgetList before = QApplication::topLevelWidgets();
  QTest::mouseDClick(form.findChild<QLabel*>(QStringLiteral("PanelCopyright")), Qt::LeftButton);
  QWebEngineView* maker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (!before.contains(widget) && widget->isVisible())
            maker = qobject_cast<QWebEngineView*>(widget);
        return maker != nullptr;
      },
      10000));
  EXPECT_TRUE(ShowsPage(maker, QUrl(services.makerAddress), QStringLiteral("制作者")));
  Shots(*maker).Take("5-makers-page");
  EXPECT_EQ(view->url(), shownBefore);
  maker->close();
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(shell.opened.empty());
  form.close();
}

}  // namespace
}  // namespace meridoc

int main(int argc, char** argv) {
  // Offscreen is used only when no platform was chosen, so xcb under Xvfb still gives a real
  // window. The sandbox switch and PrepareWebEngine come before QApplication is built.
  // InitGoogleTest runs first and strips its own flags from argc and argv before Qt sees them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  package_viewing::PrepareWebEngine();
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
