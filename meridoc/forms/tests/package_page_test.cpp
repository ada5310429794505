// What a package brings into the viewer window stays inside it: its pages reach only the
// package's own files, and its title is text, never markup.
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocument>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/forms/tests/no_viewer_dialogs.h"
#include "meridoc/forms/viewer_dialogs.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "meridoc/viewer_registry.h"
#include "package_viewing/web/testing/escape_probe.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;

class PackagePageTest : public ::testing::Test {
 protected:
  PackagePageTest()
      : m_places{m_root.Root() / "tmp" / "_Temp0", m_root.Root() / "c",
                 fs::path(MERIDOC_DATA_DIR) / "temp.jpg",
                 fs::path(MERIDOC_DATA_DIR) / "temp1.jpg"} {
    ViewerRegistry().Reset();
    // Named relative to the root, as a start from that folder names them.
    fs::current_path(m_root.Root());
  }
  ~PackagePageTest() override { fs::current_path("/"); }

  // Opens `package` in a window and waits until its entry page has loaded.
  std::unique_ptr<TPkgReaderForm> OpenForm(const fs::path& package) {
    ViewerServices services{m_prompts,
                            m_shell,
                            m_http,
                            m_dialogs,
                            m_places,
                            fs::path(MERIDOC_DATA_DIR),
                            m_root.Root() / "c" / "webtemp",
                            m_root.Root() / "c",
                            m_root.Root() / "sets",
                            [] { return false; }};
    auto form =
        std::make_unique<TPkgReaderForm>(services, fs::relative(package, m_root.Root()), nullptr);
    QSignalSpy loaded(form.get(), &TPkgReaderForm::LoadFinished);
    form->show();
    while (loaded.wait(20000))
      if (!loaded.isEmpty() && loaded.last().value(0).toBool() &&
          !form->Session().Opener().ShownFile().empty())
        break;
    return form;
  }

  testing::UserRootFixture m_root;
  OpenerPlaces m_places;
  platform::ScriptedPrompts m_prompts;
  platform::FakeShellOpener m_shell;
  platform::FakeHttpClient m_http;
  NoViewerDialogs m_dialogs;
};

TEST_F(PackagePageTest, AHostilePackageReachesOnlyItsOwnFiles) {
  package_viewing::testing::EscapeCatchers catchers(QStringLiteral("127.0.0.63"));
  ASSERT_TRUE(catchers.Listening());
  const auto material =
      package_viewing::testing::WriteHostileMaterial(m_root.Root() / "hostile", catchers);
  auto members = material.members;
  members.emplace("pkg.spn", testing::Description("index.htm", "学科=语文\r\n标题=probe\r\n"));
  const fs::path package = m_root.Root() / "hostile" / "probe.pkg";
  testing::BuildPackage(package, members, m_root.Root() / "src");

  auto form = OpenForm(package);
  auto* view = form->findChild<QWebEngineView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->url().scheme(), QStringLiteral("file"));
  package_viewing::testing::ExpectFencedIn(view->page(), catchers);
}

TEST_F(PackagePageTest, TitleAndHintShowMarkupAsText) {
  // Markup in a title would load what it names (a picture of 3000 pixels here; "/dev/zero" for
  // an attacker).
  const std::string title = "春晓<img src=\"file:///nowhere.png\" width=\"3000\" height=\"3000\">";
  const fs::path package = m_root.Root() / "markup.pkg";
  testing::BuildPackage(
      package,
      {{"index.htm", "<html><body>poem</body></html>"},
       {"pkg.spn", testing::Description("index.htm", "学科=语文\r\n标题=" + title + "\r\n")}},
      m_root.Root() / "src");
  auto form = OpenForm(package);
  auto* label = form->findChild<QLabel*>(QStringLiteral("StaTitle"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), title);
  // Shown as the text it is, one line high.
  EXPECT_LT(label->sizeHint().height(), 100);
  EXPECT_LT(label->sizeHint().width(), 1000);
  // A tool tip renders markup: what it shows must be the title's text.
  QTextDocument hint;
  hint.setHtml(label->toolTip());
  EXPECT_EQ(hint.toPlainText().toStdString(), title);
}

}  // namespace
}  // namespace meridoc
