// Names of downloaded files never leave their working folder.
#include <gtest/gtest.h>

#include "package_viewing/download_name.h"

namespace package_viewing {
namespace {

TEST(SafeDownloadName, KeepsPlainNamesAndReplacesDangerousOnes) {
  const struct {
    const char* name;
    const char* address;
    const char* saved;
  } rows[] = {
      {"plain", "http://127.0.0.1/www/lesson.pkg", "lesson.pkg"},
      {"upper-case scheme", "HTTP://host/A.PKG", "A.PKG"},
      {"percent-encoded Chinese", "http://h/%E8%AF%BE%E4%BB%B6.pkg", "课件.pkg"},
      {"query string dropped", "http://h/get/a.pkg?user=x&Password=y", "a.pkg"},
      {"fragment dropped", "http://h/a.htm#part", "a.htm"},
      {"dot dot", "http://h/a/..", "download"},
      {"encoded dot dot", "http://h/a/%2e%2e", "download"},
      {"encoded slashes leave only the last part", "http://h/..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"backslash", "http://h/..%5C..%5Cx.pkg", "download"},
      {"empty name", "http://h/dir/", "download"},
      {"no path", "http://h", "download"},
      {"control character", "http://h/a%0Ab.pkg", "download"},
      {"single dot", "http://h/.", "download"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SafeDownloadName(QString::fromUtf8(row.address)), QString::fromUtf8(row.saved));
  }
}

TEST(SafeDownloadName, ShortensLongNamesKeepingTheExtension) {
  const QString name =
      SafeDownloadName(QStringLiteral("http://h/") + QString(300, 'a') + QStringLiteral(".pkg"));
  EXPECT_LE(name.toUtf8().size(), 200);
  EXPECT_TRUE(name.endsWith(QStringLiteral("a.pkg")));
}

}  // namespace
}  // namespace package_viewing
