// Names of downloaded files never leave their working folder.
#include <gtest/gtest.h>

#include "package_viewing/download_name.h"

namespace package_viewing {
namespace {

// Names are percent-decoded before they are checked, so "%2e%2e" is caught like "..", and encoded
// slashes split the name so only "passwd" is left; an encoded backslash does not split it, so that
// whole part is refused and gives "download".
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
    // All rows share one expectation, so this names the row that failed in the report.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SafeDownloadName(QString::fromUtf8(row.address)), QString::fromUtf8(row.saved));
  }
}

TEST(SafeDownloadName, ShortensLongNamesKeepingTheExtension) {
  // 300 letters plus ".pkg" is 304 bytes; the result must fit in 200 UTF-8 bytes and still end in
  // "a.pkg", so the cut falls in the stem and not in the extension.
  const QString name =
      SafeDownloadName(QStringLiteral("http://h/") + QString(300, 'a') + QStringLiteral(".pkg"));
  EXPECT_LE(name.toUtf8().size(), 200);
  EXPECT_TRUE(name.endsWith(QStringLiteral("a.pkg")));
}

// The header beats the query, which beats the path; a source whose name turns out unusable ("..",
// a control character) passes on to the next source instead of giving "download".
TEST(DownloadName, HeaderThenQueryThenPath) {
  // These bytes are not UTF-8, so the rows holding them expect the ANSI code page reading to give
  // the same text as the UTF-8 rows.
  const QByteArray gbkName("\xbf\xce\xbc\xfe.pkg");  // "课件.pkg" in the ANSI code page
  const struct {
    const char* name;
    QByteArray disposition;
    const char* address;
    const char* saved;
  } rows[] = {
      {"query's file name", "", "http://s/GetFile.asp?f=a.pkg", "a.pkg"},
      {"last of several", "", "http://s/get.asp?a=x.doc&id=7&b=dir%2Fb.pkg", "b.pkg"},
      {"query without a file name", "", "http://s/get/c.pkg?id=7&user=x", "c.pkg"},
      {"header", "attachment; filename=\"d.pkg\"", "http://s/GetFile.asp?f=a.pkg", "d.pkg"},
      {"bare header value", "attachment; filename=e.ppt; size=3", "http://s/x", "e.ppt"},
      {"extended value wins",
       "attachment; filename=\"x.pkg\"; filename*=UTF-8''%E8%AF%BE%E4%BB%B6.pkg", "http://s/x",
       "课件.pkg"},
      {"header in the ANSI code page", "attachment; filename=\"" + gbkName + "\"", "http://s/x",
       "课件.pkg"},
      {"query in the ANSI code page", "", "http://s/get.asp?f=%BF%CE%BC%FE.pkg", "课件.pkg"},
      {"header keeps no folders", "attachment; filename=\"..\\..\\evil.pkg\"", "http://s/x",
       "evil.pkg"},
      {"header keeps no folders either way", "attachment; filename=\"/etc/cron.d/job\"",
       "http://s/x", "job"},
      {"no hidden names", "attachment; filename=\".bashrc\"", "http://s/x", "bashrc"},
      {"hidden query name", "", "http://s/get.asp?f=.profile.sh", "profile.sh"},
      {"header of dots falls back to the query", "attachment; filename=\"..\"",
       "http://s/get.asp?f=q.pkg", "q.pkg"},
      {"control character in the header", "attachment; filename=\"a\x01b.pkg\"", "http://s/p.pkg",
       "p.pkg"},
      {"nothing usable", "inline", "http://s/", "download"},
  };
  for (const auto& row : rows) {
    // The disposition goes in as raw bytes, as a header arrives; only the address is read as
    // UTF-8.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DownloadName(row.disposition, QString::fromUtf8(row.address)),
              QString::fromUtf8(row.saved));
  }
}

}  // namespace
}  // namespace package_viewing
