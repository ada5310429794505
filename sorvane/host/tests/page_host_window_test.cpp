// The page host's window with the real browser engine (offscreen) and the stand-in control: the
// page's objects found and embedded, placement following scrolling, resizing and reflow, the
// site's answers for pages on disk and over HTTP (the material server stand-in on 127.0.0.61),
// events, the close request, and controls closed when the page goes.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "sorvane/host/page_host_window.h"
#include "sorvane/host/tests/fake_control.h"
#include "testing/temp_dir.h"

namespace sorvane::host {
namespace {

namespace fs = std::filesystem;
using namespace platform::com;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Page loads, scripts and layout run asynchronously in the browser engine; each wait below may
// take up to this long.
constexpr int kWaitMs = 60000;

// Returns an empty string for a non-text result; a failed read is a test failure.
std::string ReadText(IDispatch* object, std::u16string_view name) {
  Variant result;
  EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  return result.vt == VT_BSTR ? BstrToUtf8(result.bstrVal) : std::string();
}

// Two objects for the stand-in (the first with a nested object of another class whose parameter
// must not count, the second without a PkgFileName and half the page wide), one of another
// class, and enough text below them to scroll.
std::string LessonPage(const std::string& pkgFileName) {
  // The first classid is padded with spaces and spells "CLSID:" in capitals and the second is
  // lower case, so both match only if the scan ignores case and surrounding space. The nested
  // object's PkgFileName comes before the outer parameter, and the outer one is written
  // "pkgfilename" to show parameter names match regardless of case.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>课件页</title>"
         "<style>body{margin:8px;font:16px sans-serif}</style></head><body>"
         "<p style=\"height:40px\">上面的文字</p>"
         "<object id=\"first\" classid=\"  CLSID:6A0D2C11-3B4E-4F50-8A61-7B8C9DAEBF01 \" "
         "width=\"400\" height=\"300\">"
         "<object classid=\"clsid:00000000-0000-0000-0000-000000000001\">"
         "<param name=\"PkgFileName\" value=\"nested.pkg\"></object>"
         "<param name=\"pkgfilename\" value=\"" +
         pkgFileName +
         "\">The control is not available.</object>"
         "<div><object id=\"second\" classid=\"clsid:6a0d2c11-3b4e-4f50-8a61-7b8c9daebf01\" "
         "width=\"50%\" height=\"200\"></object></div>"
         "<object id=\"other\" classid=\"clsid:11111111-2222-3333-4444-555555555555\" "
         "width=\"10\" height=\"10\"><param name=\"PkgFileName\" value=\"other.pkg\"></object>"
         "<div style=\"height:3000px\"></div></body></html>";
}

// Each test gets a fresh directory, loader and a window that embeds objects of the fake control's
// class only.
class PageHostWindowTest : public ::testing::Test {
 protected:
  TempDir dir;
  ModuleLoader loader;
  std::unique_ptr<PageHostWindow> window =
      std::make_unique<PageHostWindow>(loader, test::kFakeControlClsid);

  // Shown at 1000×700 so the page lays out against a real size; the resize test later narrows it
  // to 700.
  void SetUp() override {
    window->resize(1000, 700);
    window->show();
  }
  void TearDown() override { window.reset(); }

  // The spy exists before Open, so a ControlsStarted emitted quickly is still caught.
  void OpenAndWaitForControls(const QUrl& address) {
    QSignalSpy started(window.get(), &PageHostWindow::ControlsStarted);
    window->Open(address);
    ASSERT_TRUE(started.wait(kWaitMs)) << "no controls started";
  }

  // The element's box in the view, as the page reports it.
  QRect ElementBox(const char* id) {
    // getBoundingClientRect gives view coordinates in CSS pixels, rounded here; a reply that is
    // not four numbers gives an empty QRect, so the comparison that uses it fails.
    QVariant reply;
    bool done = false;
    window->View()->page()->runJavaScript(
        QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                       "return [r.left,r.top,r.width,r.height];})()")
            .arg(QLatin1String(id)),
        [&](const QVariant& result) {
          reply = result;
          done = true;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    const QVariantList box = reply.toList();
    if (box.size() != 4) return {};
    return {qRound(box[0].toDouble()), qRound(box[1].toDouble()), qRound(box[2].toDouble()),
            qRound(box[3].toDouble())};
  }

  // Counts only the fake control frames directly under the control parent, in the order
  // findChildren returns them; an index past the end gives nullptr.
  QWidget* ControlWindow(size_t index) {
    const QList<QWidget*> windows = window->ControlParent()->findChildren<QWidget*>(
        QStringLiteral("FakeControlWindow"), Qt::FindDirectChildrenOnly);
    return index < static_cast<size_t>(windows.size()) ? windows[static_cast<int>(index)] : nullptr;
  }
};

TEST_F(PageHostWindowTest, PageOnDiskEmbedsEachObjectOverItsBoxAndFollowsScrollAndResize) {
  // The entry page is given as an absolute PkgFileName, so the fake control finds a file there and
  // opens it in its browser, which the window reports through ControlPageLoaded.
  const fs::path entry = dir / "entry.htm";
  WriteFileBytes(entry, "<html><body><h1>入口页</h1></body></html>");
  WriteFileBytes(dir / "页面.htm", LessonPage(entry.string()));
  QSignalSpy entryLoaded(window.get(), &PageHostWindow::ControlPageLoaded);
  const QUrl page = QUrl::fromLocalFile(QString::fromStdString((dir / "页面.htm").string()));
  OpenAndWaitForControls(page);

  ASSERT_EQ(window->Controls().size(), 2u);
  IDispatch* first = window->Controls()[0]->Dispatch();
  IDispatch* second = window->Controls()[1]->Dispatch();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ReadText(first, u"PkgFileName"), entry.string());
  // rfind(prefix, 0) == 0 is a starts-with test: PkgFileName was set before SetClientSite.
  EXPECT_EQ(ReadText(first, u"Calls").rfind("PkgFileName=" + entry.string() + ";SetClientSite;", 0),
            0u);
  EXPECT_EQ(ReadText(second, u"Calls").rfind("SetClientSite;", 0), 0u) << "no parameter, no put";
  EXPECT_EQ(ReadText(first, u"SiteAddress"), page.toString().toStdString());

  // Over the element, as a replaced element of its size; the second is half the view wide.
  QWidget* firstWindow = ControlWindow(0);
  QWidget* secondWindow = ControlWindow(1);
  ASSERT_NE(firstWindow, nullptr);
  ASSERT_NE(secondWindow, nullptr);
  // QTRY retries because placement follows the page's layout asynchronously.
  QTRY_COMPARE_WITH_TIMEOUT(firstWindow->geometry(), ElementBox("first"), kWaitMs);
  EXPECT_EQ(firstWindow->size(), QSize(400, 300));
  QTRY_COMPARE_WITH_TIMEOUT(secondWindow->geometry(), ElementBox("second"), kWaitMs);
  // The entry page may already have loaded before wait() began, so a signal already recorded also
  // passes.
  ASSERT_TRUE(entryLoaded.wait(kWaitMs) || !entryLoaded.isEmpty());
  EXPECT_EQ(entryLoaded.first().first().toUrl(),
            QUrl::fromLocalFile(QString::fromStdString(entry.string())));

  // Scrolling moves both windows up with their elements.
  const int firstTop = firstWindow->y();
  // Scrolling 150 pixels should move the first frame's top up by exactly 150.
  window->View()->page()->runJavaScript(QStringLiteral("window.scrollTo(0, 150)"));
  QTRY_COMPARE_WITH_TIMEOUT(firstWindow->y(), firstTop - 150, kWaitMs);
  EXPECT_EQ(firstWindow->geometry(), ElementBox("first"));
  QTRY_COMPARE_WITH_TIMEOUT(secondWindow->geometry(), ElementBox("second"), kWaitMs);

  // Resizing the window changes the width of the half-wide element.
  const int secondWidth = secondWindow->width();
  // Narrowing the window narrows the 50%-wide element, so its frame must shrink and match the new
  // box.
  window->resize(700, 700);
  QTRY_VERIFY_WITH_TIMEOUT(secondWindow->width() < secondWidth, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(secondWindow->geometry(), ElementBox("second"), kWaitMs);

  // A reflow without scrolling or resizing (text inserted above) moves them too.
  window->View()->page()->runJavaScript(
      QStringLiteral("document.body.insertBefore(Object.assign(document.createElement('div'),"
                     "{style:'height:90px'}), document.body.firstChild)"));
  // The inserted 90px block moves the objects with no scroll or resize event, so placement must
  // also follow layout changes.
  QTRY_COMPARE_WITH_TIMEOUT(firstWindow->geometry(), ElementBox("first"), kWaitMs);
}

TEST_F(PageHostWindowTest, EventsReachTheStatusLineAndLeavingThePageClosesTheControls) {
  WriteFileBytes(dir / "a.htm", LessonPage("lesson.pkg"));
  WriteFileBytes(dir / "b.htm", "<html><body>no controls here</body></html>");
  OpenAndWaitForControls(QUrl::fromLocalFile(QString::fromStdString((dir / "a.htm").string())));
  ASSERT_EQ(window->Controls().size(), 2u);
  ComPtr<IDispatch> first(window->Controls()[0]->Dispatch());
  ASSERT_EQ(InvokeByName(first.Get(), u"FireClick", DISPATCH_METHOD, {}, nullptr), S_OK);
  // The status line numbers controls from 1 and names the event.
  EXPECT_EQ(window->StatusText(), QStringLiteral("Control 1: OnClick"));

  // b.htm has no objects, yet ControlsStarted still arrives, so it is emitted with zero controls
  // too.
  OpenAndWaitForControls(QUrl::fromLocalFile(QString::fromStdString((dir / "b.htm").string())));
  EXPECT_TRUE(window->Controls().empty());
  const std::string calls = ReadText(first.Get(), u"Calls");
  // Leaving the page closes the control and then detaches its site, in that order.
  EXPECT_EQ(calls.substr(calls.size() - std::string(";Close;SetClientSite(null)").size()),
            ";Close;SetClientSite(null)")
      << calls;
  EXPECT_EQ(ControlWindow(0), nullptr);
}

TEST_F(PageHostWindowTest, UnregisteredControlLeavesThePageAndSaysWhy) {
  constexpr CLSID kUnregistered = {
      0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  // Uses the class id of LessonPage's "other" object, so exactly one object matches; no module
  // registers that class.
  window = std::make_unique<PageHostWindow>(loader, kUnregistered);
  window->show();
  WriteFileBytes(dir / "a.htm", LessonPage("lesson.pkg"));
  OpenAndWaitForControls(QUrl::fromLocalFile(QString::fromStdString((dir / "a.htm").string())));
  ASSERT_EQ(window->Controls().size(), 1u);
  EXPECT_FALSE(window->Controls()[0]->IsRunning());
  // The status line prefixes the loader's error message, so the user sees which step failed and
  // why.
  EXPECT_EQ(window->StatusText(),
            QStringLiteral("The viewer control could not be shown: creating "
                           "{11111111-2222-3333-4444-555555555555} failed with 0x80040154: the "
                           "class is not registered (register the control with regsvr)"));
}

// Over HTTP: the site answers the page's address, and the control's close request closes the
// host's window.
TEST_F(PageHostWindowTest, PageOverHttpGivesItsAddressAndTheCloseRequestClosesTheWindow) {
  // The material server serves the files under its www folder; the page placed under Lessons is
  // fetched from base + "Lessons/Page.htm".
  materialserver_test::MaterialServerProcess server("127.0.0.61", dir / "server",
                                                    {"--demo-password", "pagehost-test"},
                                                    materialserver_test::ServerErrors::kWithOutput);
  const QString base = QString::fromStdString(server.BaseUrl());
  ASSERT_FALSE(base.isEmpty()) << server.StartOutput();
  fs::create_directories(dir / "server" / "www" / "Lessons");
  WriteFileBytes(dir / "server" / "www" / "Lessons" / "Page.htm", LessonPage("lesson.pkg"));

  OpenAndWaitForControls(QUrl(base + QStringLiteral("Lessons/Page.htm")));
  ASSERT_EQ(window->Controls().size(), 2u);
  IDispatch* first = window->Controls()[0]->Dispatch();
  EXPECT_EQ(ReadText(first, u"SiteAddress"),
            (base + QStringLiteral("Lessons/Page.htm")).toStdString());
  EXPECT_EQ(ReadText(first, u"PkgFileName"), "lesson.pkg");

  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(InvokeByName(first, u"AskClose", DISPATCH_METHOD, {}, nullptr), S_OK);
  // The window is still visible right after AskClose returns; it closes later, outside the
  // control's call, and its controls are gone by then.
  EXPECT_TRUE(window->isVisible()) << "closed later, not inside the control's call";
  QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kWaitMs);
  EXPECT_TRUE(window->Controls().empty());
  server.Stop(SIGTERM);
}

TEST_F(PageHostWindowTest, APageStartsAtMostTheLimitOfControls) {
  std::string page = "<!DOCTYPE html><html><body>";
  // The loop runs to <= the limit, so the page holds one object more than kMaxControlsPerPage.
  for (size_t i = 0; i <= kMaxControlsPerPage; ++i)
    page +=
        "<object classid=\"clsid:6A0D2C11-3B4E-4F50-8A61-7B8C9DAEBF01\" width=\"20\" "
        "height=\"20\">fallback</object>";
  page += "</body></html>";
  WriteFileBytes(dir.Path() / "many.htm", page);
  QSignalSpy started(window.get(), &PageHostWindow::ControlsStarted);
  window->Open(QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "many.htm").string())));
  ASSERT_TRUE(started.wait(kWaitMs));
  // ControlsStarted carries how many controls were started, which stops at the limit; the status
  // line tells the user that only the first 100 were shown.
  EXPECT_EQ(started.first().first().toInt(), static_cast<int>(kMaxControlsPerPage));
  EXPECT_EQ(window->Controls().size(), kMaxControlsPerPage);
  EXPECT_TRUE(window->StatusText().contains(QStringLiteral("only the first 100")))
      << window->StatusText().toStdString();
}

TEST_F(PageHostWindowTest, ADownloadLinkIsNoFailedPageAndAFailureIsClearedByTheNextPage) {
  // A separate server address from the HTTP test above.
  materialserver_test::MaterialServerProcess server("127.0.0.65", dir / "server",
                                                    {"--demo-password", "pagehost-test"},
                                                    materialserver_test::ServerErrors::kWithOutput);
  const QString base = QString::fromStdString(server.BaseUrl());
  ASSERT_FALSE(base.isEmpty()) << server.StartOutput();
  WriteFileBytes(dir / "server" / "www" / "lesson.pkg", std::string(64, 'x'));
  WriteFileBytes(
      dir / "server" / "www" / "links.htm",
      "<!DOCTYPE html><html><body><a id=\"dl\" href=\"lesson.pkg\">get</a></body></html>");
  const QUrl links(base + QStringLiteral("links.htm"));
  OpenAndWaitForControls(links);
  // Clicking the link to lesson.pkg starts a download, not a page load.
  window->View()->page()->runJavaScript(QStringLiteral("document.getElementById('dl').click()"));
  // The link's navigation became a download, which the host declines: it says so, and the page
  // stays.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->StatusText().contains(QStringLiteral("saves no downloads")); }, kWaitMs))
      << window->StatusText().toStdString();
  // A declined download is not reported as a page that failed to load.
  EXPECT_FALSE(window->StatusText().contains(QStringLiteral("could not be loaded")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->View()->url() == links; }, kWaitMs))
      << window->View()->url().toString().toStdString();

  // A page that is not there is reported, until the next page loads.
  window->Open(QUrl(base + QStringLiteral("gone.htm")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->StatusText().contains(QStringLiteral("could not be loaded")); },
      kWaitMs));
  OpenAndWaitForControls(links);
  EXPECT_EQ(window->StatusText(), QString());
}

}  // namespace
}  // namespace sorvane::host
