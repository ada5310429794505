// The control's browse, open, save and destruction rules, with packages built by the real
// library, the registry store of a private user root, and the material server stand-in for
// downloads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "common/server_settings.h"
#include "platform/core/user_folders.h"
#include "platform/qt/qt_http_client.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "platform/registry/registry.h"
#include "sorvane/control_session.h"
#include "sorvane/tests/control_fixtures.h"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using testing::BuildLesson;
using testing::BuildPackage;
using testing::Description;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr auto kHive = reg::Hive::kCurrentUser;
constexpr const char* kKey = common::kViewerRegistryKey;

// These helpers go to the registry directly rather than through the session, so a test can seed a
// starting count and check the stored result; SetCounter ignores the write status.
std::optional<std::string> Counter() { return reg::ReadString(kHive, kKey, "CurActive"); }
void SetCounter(const std::string& value) { reg::WriteString(kHive, kKey, "CurActive", value); }

// The check is purely lexical. lexically_relative gives an empty path when no relative form
// exists, and a path whose first element is ".." when the path lies outside. For example,
// /r/dl/x.pkg against /r/dl gives "x.pkg" (true), and /r/other against /r/dl gives "../other"
// (false). A path equal to the folder gives "." and counts as under it.
bool IsUnder(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

class ControlSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the private user root fixture already exists when
  // the places are computed here.
  ControlSessionTest() : m_places(StandardControlPlaces()) {}

  // Create(false) is the call for a control that is not the first.
  // FirstControlStartsAfreshOthersLeaveThingsAlone shows that this call leaves the counter and
  // temp folders alone. EXPECT rather than ASSERT is used, so the session is still returned when
  // Create fails.
  std::unique_ptr<ControlSession> NewSession(platform::HttpClient& http) {
    auto session = std::make_unique<ControlSession>(m_surface, m_shell, m_prompts, http, m_places);
    EXPECT_TRUE(session->Create(false));
    return session;
  }
  fs::path Scratch() { return m_root.Root() / "scratch"; }

  testing::UserRootFixture m_root;
  ControlPlaces m_places;
  testing::RecordingSurface m_surface;
  platform::FakeShellOpener m_shell;
  platform::ScriptedPrompts m_prompts;
  // The real client is used where a download must reach the material server; tests that must prove
  // nothing was fetched use a FakeHttpClient and inspect its recorded requests.
  platform::QtHttpClient m_http;
};

// The package is opened where it lies. The single browse moves the stored count from nothing to
// "1".
TEST_F(ControlSessionTest, BrowseShowsALocalPackagesEntryAndCountsIt) {
  const fs::path package = m_root.Root() / "lessons" / "Spring.PKG";
  BuildLesson(package, "春晓", Scratch());
  auto session = NewSession(m_http);
  session->SetPkgFileName(QString::fromStdString(package.string()));
  session->Browse();

  EXPECT_EQ(m_surface.title, QStringLiteral("春晓"));
  EXPECT_EQ(m_surface.titleHint, QStringLiteral("春晓"));
  EXPECT_TRUE(m_surface.description.startsWith(QStringLiteral("[2.0]")));
  ASSERT_EQ(m_surface.navigations.size(), 1u);
  EXPECT_EQ(m_surface.navigations[0].file, session->WorkingFolder() / "index.htm");
  // The entry is navigated with bypassCache set, and play is disabled and save enabled once the
  // content is shown.
  EXPECT_TRUE(m_surface.navigations[0].bypassCache);
  EXPECT_TRUE(fs::exists(session->ShownFile()));
  EXPECT_EQ(session->ShownPackage(), package);  // opened where it lies, not copied
  EXPECT_EQ(session->State(), ContentState::kShown);
  EXPECT_FALSE(m_surface.playEnabled);
  EXPECT_TRUE(m_surface.saveEnabled);
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));
  EXPECT_TRUE(m_prompts.questions.empty());
}

// Each row stores a counter that must stop the browse: 3 (the limit), 7, or text. An empty request
// list proves the check runs before any download. The counter is left as it was, and play stays
// enabled. The session is built without Create, so only the browse-time read is involved.
TEST_F(ControlSessionTest, CounterStopsTheFourthBrowseAndABrokenCounterStopsAny) {
  const fs::path package = m_root.Root() / "a.pkg";
  BuildLesson(package, "x", Scratch());
  platform::FakeHttpClient http;
  const struct {
    const char* name;
    const char* counter;
    QString title;
  } rows[] = {
      {"limit", "3", kLimitTitle},
      {"above the limit", "7", kLimitTitle},
      {"not a number", "drei", QString::fromStdString(NotANumberMessage("drei"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetCounter(row.counter);
    ControlSession session(m_surface, m_shell, m_prompts, http, m_places);
    // The port-9 address is never contacted: the fake client only records requests, and this row
    // expects none.
    session.SetPkgFileName(QStringLiteral("http://127.0.0.1:9/a.pkg"));
    session.Browse();
    EXPECT_EQ(m_surface.title, row.title);
    EXPECT_TRUE(http.requests.empty());
    EXPECT_TRUE(m_surface.playEnabled);
    EXPECT_EQ(Counter(), std::optional<std::string>(row.counter));
  }
}

// The page is a file address. A bare name then resolves beside page.htm, in the Pages folder, and
// that file is opened where it lies.
TEST_F(ControlSessionTest, BareNameOnAPageOnDiskOpensBesideThePage) {
  const fs::path pages = m_root.Root() / "Pages";
  BuildLesson(pages / "Lesson.pkg", "静夜思", Scratch());
  WriteFileBytes(pages / "page.htm", "<html></html>");
  m_surface.pageAddress =
      QStringLiteral("file://") + QString::fromStdString((pages / "page.htm").string());

  auto session = NewSession(m_http);
  session->SetPkgFileName(QStringLiteral("Lesson.pkg"));
  session->Browse();
  EXPECT_EQ(m_surface.title, QStringLiteral("静夜思"));
  EXPECT_EQ(session->ShownPackage(), pages / "Lesson.pkg");
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));

  // A name that is not there, or that would leave the page's folder, stops before unpacking.
  for (const char* name : {"missing.pkg", "../Pages/Lesson.pkg"}) {
    SCOPED_TRACE(name);
    ControlSession other(m_surface, m_shell, m_prompts, m_http, m_places);
    other.SetPkgFileName(QString::fromUtf8(name));
    // Play is reset to enabled before each browse, so the false expectation below shows that this
    // browse disabled it.
    m_surface.playEnabled = true;
    other.Browse();
    EXPECT_EQ(m_surface.title,
              QStringLiteral("文件[") + QString::fromUtf8(name) + QStringLiteral("]不存在!"));
    EXPECT_FALSE(m_surface.playEnabled);
    EXPECT_EQ(Counter(), std::optional<std::string>("1"));
  }
}

TEST_F(ControlSessionTest, APageNamesOnlyWhatIsOnItsServerOrBesideIt) {
  const fs::path package = m_root.Root() / "private" / "lesson.pkg";
  BuildLesson(package, "私人", Scratch());
  const QString path = QString::fromStdString(package.string());
  const QString web = QStringLiteral("http://127.0.0.1:9/lessons/page.htm");
  const struct {
    const char* name;
    QString page;
    QString pkgFileName;
    QString request;  // empty: refused, nothing fetched
  } rows[] = {
      // On a web page a full path is a path on its server, never the local file.
      {"web page, absolute path", web, path, QStringLiteral("http://127.0.0.1:9") + path},
      {"web page, file address", web, QStringLiteral("file://") + path, {}},
      {"web page, another server", web, QStringLiteral("http://127.0.0.2:9/lesson.pkg"), {}},
      {"web page, another port", web, QStringLiteral("http://127.0.0.1:10/lesson.pkg"), {}},
      {"page on disk, absolute path", QStringLiteral("file:///srv/pages/page.htm"), path, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The counter is reset to "0" and a fresh fake client is made per row, so a refused row can
    // show the count unchanged and a request list holding only its own requests.
    SetCounter("0");
    platform::FakeHttpClient http;
    m_surface.pageAddress = row.page;
    m_surface.navigations.clear();
    ControlSession session(m_surface, m_shell, m_prompts, http, m_places);
    session.SetPkgFileName(row.pkgFileName);
    session.Browse();
    EXPECT_TRUE(m_surface.navigations.empty());
    EXPECT_TRUE(session.WorkingFolder().empty());  // nothing unpacked
    if (row.request.isEmpty()) {
      EXPECT_EQ(m_surface.title.toStdString(),
                (QStringLiteral("文件[") + row.pkgFileName +
                 QStringLiteral("]不在网页的服务器或文件夹中,不能打开!"))
                    .toStdString());
      EXPECT_TRUE(http.requests.empty());
      EXPECT_EQ(Counter(), std::optional<std::string>("0"));
    } else {
      // An accepted row must fetch exactly the server-relative address and nothing else.
      EXPECT_EQ(http.requests, std::vector<QByteArray>{row.request.toUtf8()});
    }
  }
}

class ControlServerTest : public ControlSessionTest {
 protected:
  // The server gets a loopback address of its own, 127.0.0.61. SetUp stops every test at once when
  // BaseUrl is empty, which is how a failed start shows.
  ControlServerTest() : m_server(m_root.Root() / "server", QStringLiteral("127.0.0.61")) {}
  void SetUp() override { ASSERT_FALSE(m_server.BaseUrl().isEmpty()) << "material server"; }
  testing::MaterialServer m_server;
};

TEST_F(ControlServerTest, BareNameOnAnHttpPageIsFetchedFromThePagesFolder) {
  // The folder's mixed case must reach the server unchanged: its names are case-sensitive.
  BuildLesson(m_server.Www() / "Lessons" / "Chunxiao.pkg", "春晓", Scratch());
  // The page lies in the Lessons folder, so the bare name is fetched from Lessons/Chunxiao.pkg.
  // The download lands under the download folder with identical bytes, and the first title set is
  // the downloading title.
  m_surface.pageAddress = m_server.BaseUrl() + QStringLiteral("Lessons/control-page.htm");
  auto session = NewSession(m_http);
  session->SetPkgFileName(QStringLiteral("Chunxiao.pkg"));
  session->Browse();

  EXPECT_EQ(m_surface.title, QStringLiteral("春晓"));
  EXPECT_EQ(m_surface.titles.front(), kDownloadingTitle);
  EXPECT_TRUE(IsUnder(session->ShownPackage(), m_places.downloadFolder));
  EXPECT_EQ(ReadFileBytes(session->ShownPackage()),
            ReadFileBytes(m_server.Www() / "Lessons" / "Chunxiao.pkg"));
  ASSERT_EQ(m_surface.navigations.size(), 1u);
  EXPECT_EQ(m_surface.navigations[0].file.filename(), "index.htm");
  EXPECT_TRUE(m_surface.saveEnabled);
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));
}

TEST_F(ControlServerTest, RootRelativeNameIsFetchedFromThePagesServer) {
  BuildLesson(m_server.Www() / "materials" / "Jingyesi.pkg", "静夜思", Scratch());
  // The query holds slashes ("/a/b"). A leading-slash name must resolve from the server root,
  // /materials/Jingyesi.pkg, and not from anything in the query.
  m_surface.pageAddress = m_server.BaseUrl() + QStringLiteral("Lessons/control-page.htm?x=/a/b");
  auto session = NewSession(m_http);
  session->SetPkgFileName(QStringLiteral("/materials/Jingyesi.pkg"));
  session->Browse();
  EXPECT_EQ(m_surface.title, QStringLiteral("静夜思"));
  EXPECT_EQ(ReadFileBytes(session->ShownPackage()),
            ReadFileBytes(m_server.Www() / "materials" / "Jingyesi.pkg"));
  ASSERT_EQ(m_surface.navigations.size(), 1u);
}

TEST_F(ControlServerTest, MissingPackageKeepsTheDownloadFailureInTheTitle) {
  auto session = NewSession(m_http);
  const QString address = m_server.BaseUrl() + QStringLiteral("nothing/here.pkg");
  session->SetPkgFileName(address);
  session->Browse();
  EXPECT_EQ(m_surface.title, QStringLiteral("下载") + address + QStringLiteral("失败"));
  EXPECT_TRUE(m_surface.navigations.empty());
  EXPECT_FALSE(m_surface.saveEnabled);
  EXPECT_FALSE(fs::exists(session->ShownPackage()));
  // The server has no such file, so the title names the failed address, nothing is navigated and
  // save stays disabled.
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));  // the attempt counts, as an open would
}

// Both downloads come from the same server through one client, yet each session keeps a distinct
// package path.
TEST_F(ControlServerTest, TwoControlsKeepTheirOwnDownloads) {
  BuildLesson(m_server.Www() / "one.pkg", "第一课", Scratch() / "1");
  BuildLesson(m_server.Www() / "two.pkg", "第二课", Scratch() / "2");
  auto first = NewSession(m_http);
  first->SetPkgFileName(m_server.BaseUrl() + QStringLiteral("one.pkg"));
  first->Browse();
  auto second = NewSession(m_http);
  second->SetPkgFileName(m_server.BaseUrl() + QStringLiteral("two.pkg"));
  second->Browse();

  EXPECT_NE(first->ShownPackage(), second->ShownPackage());
  EXPECT_EQ(ReadFileBytes(first->ShownPackage()), ReadFileBytes(m_server.Www() / "one.pkg"));
  // OpenPackage after the second browse still shows the first lesson. The count is 2, one for each
  // browse.
  first->OpenPackage();  // the first control's package is still its own
  EXPECT_EQ(m_surface.title, QStringLiteral("第一课"));
  EXPECT_EQ(Counter(), std::optional<std::string>("2"));
}

// A download lets the page's events run, and with them the other controls' first browse: the
// limit must hold for them too.
TEST_F(ControlServerTest, ControlsBrowsingDuringADownloadKeepTheLimit) {
  // Four sessions are created first, and the timer browses sessions 1 to 3 while session 0 is
  // downloading. Whichever order they run in, the limit of 3 lets exactly three show a package,
  // and the stored count ends at "3". processEvents runs the timer in case the download did not.
  BuildLesson(m_server.Www() / "one.pkg", "第一课", Scratch() / "1");
  std::vector<std::unique_ptr<ControlSession>> sessions;
  for (int i = 0; i < 4; ++i) {
    sessions.push_back(NewSession(m_http));
    sessions.back()->SetPkgFileName(m_server.BaseUrl() + QStringLiteral("one.pkg"));
  }
  QTimer::singleShot(0, [&] {
    for (size_t i = 1; i < sessions.size(); ++i) sessions[i]->Browse();
  });
  sessions[0]->Browse();
  QCoreApplication::processEvents();
  const auto shown = std::count_if(sessions.begin(), sessions.end(), [](const auto& session) {
    return !session->ShownPackage().empty();
  });
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(Counter(), std::optional<std::string>("3"));
}

// The package and the plain file both come from the web page's server. Each row must see exactly
// one question, naming the full address. Declining leaves the shell untouched and the host open.
// Agreeing hands the package itself to the shell and asks the host to close once.
TEST_F(ControlServerTest, NothingFromTheWebGoesToTheShellUnasked) {
  BuildPackage(
      m_server.Www() / "tool.pkg",
      {{"pkg.spn", Description("run.exe", "学科=信息\r\n标题=工具\r\n")}, {"run.exe", "MZ"}},
      Scratch() / "exe");
  WriteFileBytes(m_server.Www() / "notes.txt", "text");
  const struct {
    const char* name;
    const char* file;
    bool agree;
    QString title;
  } rows[] = {
      {"program declined", "tool.pkg", false, QStringLiteral("程序[run.exe]没有运行")},
      {"program agreed", "tool.pkg", true, kProgramTitle},
      {"plain file declined", "notes.txt", false, QStringLiteral("文件[")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_shell.opened.clear();
    m_prompts.questions.clear();
    // One scripted answer per row, matching the single question each row expects.
    m_prompts.yesNoAnswers = {row.agree};
    m_surface.closeRequests = 0;
    m_surface.pageAddress = m_server.BaseUrl() + QStringLiteral("control-a.htm");
    auto session = NewSession(m_http);
    session->SetPkgFileName(QString::fromUtf8(row.file));
    session->Browse();

    ASSERT_EQ(m_prompts.questions.size(), 1u);
    const QString question = m_prompts.questions[0].text;
    EXPECT_TRUE(question.contains(m_server.BaseUrl() + QString::fromUtf8(row.file)))
        << question.toStdString();
    // Only a title prefix is checked. For the plain file, just "文件[" is fixed.
    EXPECT_TRUE(m_surface.title.startsWith(row.title)) << m_surface.title.toStdString();
    if (row.agree) {
      // The package itself goes to the shell, and the host window is asked to close.
      ASSERT_EQ(m_shell.opened.size(), 1u);
      EXPECT_EQ(m_shell.opened[0], session->ShownPackage());
      EXPECT_EQ(m_surface.closeRequests, 1);
      EXPECT_EQ(session->State(), ContentState::kHandedOutside);
    } else {
      EXPECT_TRUE(m_shell.opened.empty());
      EXPECT_EQ(m_surface.closeRequests, 0);
    }
  }
}

// The page and the package both lie on disk, so the document entry is handed to the shell without
// a question and the host is asked to close. Destroy then keeps the unpacked file for the program
// that opened it, and the count falls back from "1" to "0".
TEST_F(ControlSessionTest, DocumentGoesToTheShellAndItsFolderOutlivesTheControl) {
  const fs::path package = m_root.Root() / "essay.pkg";
  BuildPackage(
      package,
      {{"pkg.spn", Description("essay.doc", "学科=语文\r\n标题=作文\r\n")}, {"essay.doc", "doc"}},
      Scratch());
  m_surface.pageAddress =
      QStringLiteral("file://") + QString::fromStdString((m_root.Root() / "page.htm").string());
  auto session = NewSession(m_http);
  session->SetPkgFileName(QStringLiteral("essay.pkg"));
  session->Browse();
  ASSERT_EQ(m_shell.opened.size(), 1u);
  EXPECT_EQ(m_shell.opened[0], session->WorkingFolder() / "essay.doc");
  EXPECT_TRUE(m_prompts.questions.empty());  // a page on disk showing a package on disk
  EXPECT_EQ(m_surface.closeRequests, 1);
  EXPECT_TRUE(m_surface.saveEnabled);

  EXPECT_TRUE(session->Destroy());
  EXPECT_TRUE(fs::exists(session->WorkingFolder() / "essay.doc"));
  EXPECT_EQ(Counter(), std::optional<std::string>("0"));
}

TEST_F(ControlSessionTest, DestructionRemovesTheShownFolderAndCountsDown) {
  const fs::path package = m_root.Root() / "lesson.pkg";
  BuildLesson(package, "x", Scratch());
  auto session = NewSession(m_http);
  session->SetPkgFileName(QString::fromStdString(package.string()));
  session->Browse();
  // The counter is raised to "2" after the browse, so the "1" below shows that Destroy subtracts
  // one from the stored value.
  SetCounter("2");
  ASSERT_TRUE(fs::exists(session->WorkingFolder()));

  EXPECT_TRUE(session->Destroy());
  EXPECT_EQ(m_surface.blankNavigations, 1);
  EXPECT_FALSE(fs::exists(session->WorkingFolder()));
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));

  // A stored value that is not a number makes Destroy fail and stay untouched, even on a session
  // that never browsed.
  SetCounter("kaputt");
  ControlSession broken(m_surface, m_shell, m_prompts, m_http, m_places);
  EXPECT_FALSE(broken.Destroy());
  EXPECT_EQ(Counter(), std::optional<std::string>("kaputt"));
}

TEST_F(ControlSessionTest, BlankDocumentDeletesTheWorkingFolder) {
  const fs::path package = m_root.Root() / "lesson.pkg";
  BuildLesson(package, "x", Scratch());
  auto session = NewSession(m_http);
  session->SetPkgFileName(QString::fromStdString(package.string()));
  session->Browse();
  // A completed document with an address keeps the working folder; an empty address, as for a
  // blank page, deletes it.
  session->DocumentComplete(QStringLiteral("file:///x/index.htm"));
  EXPECT_TRUE(fs::exists(session->WorkingFolder()));
  session->DocumentComplete(QString());
  EXPECT_FALSE(fs::exists(session->WorkingFolder()));
}

TEST_F(ControlSessionTest, FirstControlStartsAfreshOthersLeaveThingsAlone) {
  // The same leftovers and count "2" are seeded before each pass. A control that is not first
  // keeps all of them. The first control resets the count to "0" and removes both web temp
  // folders.
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first ? "first control" : "another control");
    SetCounter("2");
    WriteFileBytes(m_places.cWebTemp / "DOD1A1Aa" / "index.htm", "old");
    WriteFileBytes(m_places.dWebTemp / "left.htm", "old");
    ControlSession session(m_surface, m_shell, m_prompts, m_http, m_places);
    ASSERT_TRUE(session.Create(first));
    EXPECT_EQ(Counter(), std::optional<std::string>(first ? "0" : "2"));
    EXPECT_EQ(fs::exists(m_places.cWebTemp), !first);
    EXPECT_EQ(fs::exists(m_places.dWebTemp), !first);
  }
  // With text stored, Create(true) fails and resets nothing.
  SetCounter("x");
  ControlSession broken(m_surface, m_shell, m_prompts, m_http, m_places);
  EXPECT_FALSE(broken.Create(true));
  EXPECT_EQ(Counter(), std::optional<std::string>("x"));
}

// The resource type in the package description picks the base of the working folder. mt课件, SH and
// no type at all use cWebTemp, and KJ uses systemShellRoot. The member pointer names the expected
// place.
TEST_F(ControlSessionTest, WorkingFolderLiesUnderTheBaseOfTheResourceType) {
  const struct {
    const char* name;
    const char* section;
    fs::path ControlPlaces::*base;
  } rows[] = {
      {"teaching material", "资源类型=mt课件\r\n学科=x\r\n", &ControlPlaces::cWebTemp},
      {"media", "资源类型=SH\r\n学科=x\r\n", &ControlPlaces::cWebTemp},
      {"other type", "资源类型=KJ\r\n学科=x\r\n", &ControlPlaces::systemShellRoot},
      {"no type", "学科=x\r\n", &ControlPlaces::cWebTemp},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path package = m_root.Root() / (std::string(row.name) + ".pkg");
    BuildPackage(package, {{"pkg.spn", Description("a.htm", row.section)}, {"a.htm", "a"}},
                 Scratch() / row.name);
    // The counter is reset per row. Without it, each NewSession browse would add one, and the
    // fourth row would be stopped at the limit of 3.
    SetCounter("0");
    auto session = NewSession(m_http);
    session->SetPkgFileName(QString::fromStdString(package.string()));
    session->Browse();
    EXPECT_TRUE(IsUnder(session->WorkingFolder(), m_places.*row.base)) << session->WorkingFolder();
    EXPECT_TRUE(fs::exists(session->ShownFile()));
  }
}

TEST_F(ControlSessionTest, SaveNeverReplacesAnExistingFile) {
  const fs::path package = m_root.Root() / "lesson.pkg";
  BuildLesson(package, "x", Scratch());
  auto session = NewSession(m_http);
  session->SetPkgFileName(QString::fromStdString(package.string()));
  session->Browse();

  const fs::path copy = m_root.Root() / "copy.pkg";
  m_surface.saveAnswer = copy;
  // Save copies the shown package byte for byte to the chosen name, and the dialog starts in the
  // configured save folder.
  session->Save();
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(package));
  EXPECT_EQ(m_surface.saveStartFolders.back(), m_places.saveStartFolder);

  const fs::path existing = m_root.Root() / "existing.pkg";
  WriteFileBytes(existing, "mine");
  // Choosing a file that already exists leaves its content as it was and reports that it was not
  // overwritten.
  m_surface.saveAnswer = existing;
  session->Save();
  EXPECT_EQ(ReadFileBytes(existing), "mine");
  EXPECT_EQ(m_surface.title, QStringLiteral("文件[") + QString::fromStdString(existing.string()) +
                                 QStringLiteral("]已存在，没有覆盖"));
}

TEST_F(ControlSessionTest, ShortPackageNameIsReportedAndNothingUnpacked) {
  // The package name is only an extension. It is reported as a read error before unpacking, yet
  // the browse still counts to "1".
  const fs::path package = m_root.Root() / ".PKG";
  BuildLesson(package, "x", Scratch());
  auto session = NewSession(m_http);
  session->SetPkgFileName(QString::fromStdString(package.string()));
  session->Browse();
  EXPECT_EQ(m_surface.title, QStringLiteral("素材文件[.PKG]读取错误！"));
  EXPECT_TRUE(session->WorkingFolder().empty());
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));
}

// The entry's extension and the package's origin decide what happens. Slides and sheets from the
// web need a question, and agreeing hands the unpacked entry to the desktop and closes the host. A
// flash film on disk is handed out unasked. A page from the web is navigated in place, and no
// question is asked. "show.PPT" shows that the extension test ignores case.
TEST_F(ControlServerTest, EntriesTheBrowserCannotShowGoToTheDesktopAfterTheQuestion) {
  const struct {
    const char* name;
    const char* entry;
    bool fromWeb;
    bool agree;
    bool asked;
    bool handed;
  } rows[] = {
      {"slides from the web, declined", "show.ppt", true, false, true, false},
      {"slides from the web, agreed", "show.PPT", true, true, true, true},
      {"sheet from the web, agreed", "sums.xls", true, true, true, true},
      {"flash film on disk", "film.swf", false, false, false, true},
      {"page from the web", "index.htm", true, false, false, false},
  };
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A numbered file name per row keeps the packages and their scratch folders apart.
    const std::string file = "lesson" + std::to_string(++number) + ".pkg";
    const fs::path package = (row.fromWeb ? m_server.Www() : m_root.Root()) / file;
    BuildPackage(package,
                 {{"pkg.spn", Description(row.entry, "学科=x\r\n标题=课\r\n")}, {row.entry, "x"}},
                 Scratch() / file);
    m_shell.opened.clear();
    m_prompts.questions.clear();
    m_prompts.yesNoAnswers = {row.agree};
    m_surface.closeRequests = 0;
    m_surface.navigations.clear();
    // Five rows would pass the limit of 3 without this reset.
    SetCounter("0");
    // Each page names its package beside it: on its server, or in its folder on disk.
    m_surface.pageAddress =
        row.fromWeb
            ? m_server.BaseUrl() + QStringLiteral("page.htm")
            : QUrl::fromLocalFile(QString::fromStdString((m_root.Root() / "page.htm").string()))
                  .toString();
    auto session = NewSession(m_http);
    session->SetPkgFileName(QString::fromStdString(file));
    session->Browse();

    EXPECT_EQ(m_prompts.questions.size(), row.asked ? 1u : 0u);
    if (row.handed) {
      EXPECT_EQ(m_shell.opened, std::vector<fs::path>{session->WorkingFolder() / row.entry});
      EXPECT_EQ(m_surface.closeRequests, 1);
      EXPECT_EQ(session->State(), ContentState::kHandedOutside);
    } else {
      EXPECT_TRUE(m_shell.opened.empty());
      EXPECT_EQ(m_surface.closeRequests, 0);
    }
    if (row.asked && !row.agree) {
      EXPECT_EQ(m_surface.title, QStringLiteral("文件[") + QString::fromUtf8(row.entry) +
                                     QStringLiteral("]没有打开"));
    }
    if (std::string(row.entry) == "index.htm") {
      EXPECT_EQ(m_surface.navigations.size(), 1u);
    }
  }
}

TEST_F(ControlServerTest, DownloadsStopAtTheSettingAndLeaveNothing) {
  // The file is 3 << 20 = 3,145,728 bytes, and the stored download setting of "1" must make this
  // download fail.
  WriteFileBytes(m_server.Www() / "big.pkg", std::string(3 << 20, 'b'));
  reg::WriteString(kHive, kKey, common::kDownloadLimitValue, "1");
  auto session = NewSession(m_http);
  const QString address = m_server.BaseUrl() + QStringLiteral("big.pkg");
  session->SetPkgFileName(address);
  session->Browse();
  EXPECT_EQ(m_surface.title, QStringLiteral("下载") + address + QStringLiteral("失败"));
  EXPECT_FALSE(fs::exists(session->ShownPackage()));
  std::error_code error;
  // After the failure, no file starting with "temp-" may remain. rfind with position 0 returns 0
  // only for that prefix. The error_code overload ends the loop quietly if the folder does not
  // exist.
  for (const auto& left : fs::directory_iterator(m_places.downloadFolder, error))
    EXPECT_NE(left.path().filename().string().rfind("temp-", 0), 0u) << left.path();
}

}  // namespace
}  // namespace sorvane
