// A material page shown through PackagePages reaches its own files and nothing else: no local
// file, no loopback server by http, WebSocket or WebRTC; the network setting opens http and
// WebSocket but never file://.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>
#include <unistd.h>

#include "package_viewing/web/engine_setup.h"
#include "package_viewing/web/package_pages.h"
#include "package_viewing/web/testing/escape_probe.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace package_viewing {
namespace {

using testing::EscapeCatchers;

// Members are built in declaration order, so the profile exists before PackagePages and the page
// are created on it. The page is deleted in the destructor body, before the profile member is
// destroyed.
struct ShownProbe {
  QWebEngineProfile profile;
  PackagePages* pages;
  QWebEnginePage* page;
  ShownProbe(bool allowNetwork)
      : pages(new PackagePages(&profile, allowNetwork)), page(new QWebEnginePage(&profile)) {
    PackagePages::GuardPage(page);
  }
  ~ShownProbe() { delete page; }
};

TEST(PackagePages, HostileMaterialReachesOnlyItsOwnFiles) {
  const testing_support::TempDir scratch;
  EscapeCatchers catchers;
  ASSERT_TRUE(catchers.Listening());
  const testing::HostileMaterial material = testing::WriteHostileMaterial(scratch.Path(), catchers);
  ShownProbe shown(false);
  // The entry's address must use the package scheme and map back to exactly the entry path.
  const QUrl address = shown.pages->AddressOf(material.entry);
  EXPECT_EQ(address.scheme(), QLatin1String(kPackageScheme));
  EXPECT_EQ(shown.pages->FileOf(address), material.entry);
  shown.page->load(address);

  testing::ExpectFencedIn(shown.page, catchers);
  // At least one request must have been refused by the profile's interceptor during the probe.
  EXPECT_GT(shown.pages->RefusedCount(), 0);
}

TEST(PackagePages, NetworkSettingOpensHttpAndWebSocketButNotFiles) {
  const testing_support::TempDir scratch;
  // Each test's catchers use their own loopback address and their own ports.
  EscapeCatchers catchers(QStringLiteral("127.0.0.62"));
  ASSERT_TRUE(catchers.Listening());
  const testing::HostileMaterial material = testing::WriteHostileMaterial(scratch.Path(), catchers);
  ShownProbe shown(true);
  shown.page->load(shown.pages->AddressOf(material.entry));

  const std::optional<QJsonObject> results = testing::WaitForProbe(shown.page);
  ASSERT_TRUE(results.has_value());
  // With network allowed, the catcher's whole six-byte body comes back to the page.
  EXPECT_EQ(results->value(QStringLiteral("fetch http")).toString(), QStringLiteral("read leaked"));
  for (const char* name : {"fetch /etc/passwd", "xhr /etc/passwd", "fetch file beside",
                           "image file beside", "xhr ../"})
    EXPECT_TRUE(
        results->value(QLatin1String(name)).toString().startsWith(QStringLiteral("blocked")))
        << name;
  // The http fetch, the image and the WebSocket's handshake reached the catcher.
  EXPECT_GE(catchers.TcpConnections(), 3);
  // WebRTC's STUN and TURN traffic must still reach nothing, even with network allowed.
  EXPECT_EQ(catchers.UdpDatagrams(), 0);
}

// go.htm sends itself to the catcher with a query. The page's own navigation must be refused and
// reported without any connection reaching the catcher. The program loading the same address must
// get through.
TEST(PackagePages, APackagePageCannotSendItselfToAWebAddressButTheUserCan) {
  const testing_support::TempDir scratch;
  EscapeCatchers catchers(QStringLiteral("127.0.0.66"));
  ASSERT_TRUE(catchers.Listening());
  const QString catcher = QStringLiteral("http://127.0.0.66:%1/?secret=1").arg(catchers.TcpPort());
  std::filesystem::create_directories(scratch.Path() / "m");
  testing_support::WriteFileBytes(scratch.Path() / "m" / "go.htm",
                                  ("<html><body><script>location.href = '" + catcher.toStdString() +
                                   "';</script></body></html>"));
  ShownProbe shown(false);
  QSignalSpy refused(shown.pages, &PackagePages::Refused);
  shown.page->load(shown.pages->AddressOf(scratch.Path() / "m" / "go.htm"));
  // wait returns true only if Refused was emitted within 30 s.
  ASSERT_TRUE(refused.wait(30000));
  // Only the host is compared, since the signalled address carries no query.
  EXPECT_EQ(refused.first().first().toUrl().host(), QStringLiteral("127.0.0.66"));
  EXPECT_EQ(catchers.TcpConnections(), 0);

  // The browser sent to the address by the program (the user's address) goes there.
  shown.page->load(QUrl(catcher));
  // Polls with the event loop running until the catcher counts a connection, for up to 30 s.
  EXPECT_TRUE(QTest::qWaitFor([&] { return catchers.TcpConnections() > 0; }, 30000));
}

// The paths are never created, so AddressOf and FileOf are exercised on path text alone.
TEST(PackagePages, EachFolderIsAnOriginOfItsOwn) {
  QWebEngineProfile profile;
  PackagePages pages(&profile, false);
  const QUrl a = pages.AddressOf("/m/one/index.htm");
  const QUrl b = pages.AddressOf("/m/two/index.htm");
  EXPECT_EQ(pages.AddressOf("/m/one/second.htm").host(), a.host());
  EXPECT_NE(a.host(), b.host());
  EXPECT_EQ(pages.FileOf(b), std::filesystem::path("/m/two/index.htm"));
  EXPECT_TRUE(pages.FileOf(QUrl(QStringLiteral("file:///m/one/index.htm"))).empty());
  // Names with spaces and Chinese characters survive the round trip.
  const QUrl named = pages.AddressOf("/m/one/春晓 1.htm");
  EXPECT_EQ(pages.FileOf(named), std::filesystem::path("/m/one/春晓 1.htm"));
}

// The key is deleted before and after, so the test starts with the value missing and leaves none
// behind. "yes" shows that only the exact text "1" turns network on.
TEST(PackagePages, NetworkSettingIsOffUnlessTheValueIsOne) {
  namespace registry = platform::registry;
  const char* key = "Software\\QELDA\\PackagePages";
  registry::DeleteKeyTree(registry::Hive::kCurrentUser, key);
  EXPECT_FALSE(PackageNetworkAllowed());
  for (const auto& [value, allowed] :
       std::vector<std::pair<const char*, bool>>{{"0", false}, {"yes", false}, {"1", true}}) {
    registry::WriteString(registry::Hive::kCurrentUser, key, "AllowNetwork", value);
    EXPECT_EQ(PackageNetworkAllowed(), allowed) << value;
  }
  registry::DeleteKeyTree(registry::Hive::kCurrentUser, key);
}

// main calls PrepareWebEngine before the application exists. This checks that nothing the engine
// needs is reported missing.
TEST(PackagePages, ThisProcessIsPrepared) { EXPECT_TRUE(MissingWebEnginePreparation().isEmpty()); }

}  // namespace
}  // namespace package_viewing

int main(int argc, char** argv) {
  // Offscreen rendering lets the tests run without a display. Running as root switches off the
  // Chromium sandbox.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  ::testing::InitGoogleTest(&argc, argv);
  const testing_support::TempDir home;
  // QELDA_HOME points at a temporary folder for the whole run. It is set before PrepareWebEngine
  // and before the application is built.
  const testing_support::ScopedEnv homeEnv("QELDA_HOME", home.Path().string());
  package_viewing::PrepareWebEngine();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
