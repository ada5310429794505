// The material server's demo pages that embed the viewer control, as the page host reads them
// from a freshly seeded server (on 127.0.0.62): each names the control's class and the package
// its case needs, and the package named without a folder lies beside its page.
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>
#include <signal.h>

#include "servers/materialserver/tests/material_server_process.h"
#include "sorvane/host/hosted_control_ids.h"
#include "sorvane/host/page_object_scan.h"
#include "testing/temp_dir.h"

namespace sorvane::host {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

TEST(DemoPages, EachPageEmbedsTheControlWithItsPackage) {
  testing_support::TempDir dir;
  materialserver_test::MaterialServerProcess server("127.0.0.62", dir / "server",
                                                    {"--demo-password", "pagehost-test"},
                                                    materialserver_test::ServerErrors::kWithOutput);
  const QString base = QString::fromStdString(server.BaseUrl());
  ASSERT_FALSE(base.isEmpty()) << server.StartOutput();
  EXPECT_TRUE(fs::is_regular_file(dir / "server" / "www" / "demo" / "chunxiao.pkg"));

  const struct {
    const char* page;
    QString pkgFileName;
  } rows[] = {
      {"demo/control-relative.htm", QStringLiteral("chunxiao.pkg")},
      {"demo/control-http.htm", base + QStringLiteral("materials/jingyesi.pkg")},
      {"demo/control-missing.htm", QStringLiteral("missing.pkg")},
  };
  QWebEngineProfile profile;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    QWebEnginePage page(&profile);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(QUrl(base + QString::fromLatin1(row.page)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    std::optional<ObjectScan> scan;
    bool replied = false;
    page.runJavaScript(ObjectScanScript(kSorvanXClsid), [&](const QVariant& reply) {
      scan = ParseObjectScan(reply.toString(), 1.0);
      replied = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return replied; }, kWaitMs));
    ASSERT_TRUE(scan.has_value());
    ASSERT_EQ(scan->objects.size(), 1u);
    EXPECT_EQ(scan->objects[0].pkgFileName, row.pkgFileName.toStdString());
    EXPECT_TRUE(scan->objects[0].visible);
    const RECT box = scan->objects[0].rect;
    EXPECT_EQ(box.right - box.left, 760);
    EXPECT_EQ(box.bottom - box.top, 520);
  }
  server.Stop(SIGTERM);
}

}  // namespace
}  // namespace sorvane::host
