// Package names beside the hosting page keep the page folder's letter case and never lead out of
// that folder.
#include <gtest/gtest.h>

#include "sorvane/page_relative.h"

namespace sorvane {
namespace {

// The package name is joined onto the page's folder exactly as written. Backslashes become
// slashes, and the query and fragment are dropped. A leading slash or backslash starts from the
// server root, keeping the port. Any ".." after decoding, an encoded slash, another host, a drive
// letter or an empty name is refused.
TEST(PageRelative, HttpNamesJoinThePageFolderAsItIsWritten) {
  const struct {
    const char* name;
    const char* page;
    const char* package;
    const char* address;  // nullptr: refused
  } rows[] = {
      {"folder keeps its case", "http://h:8080/Lessons/Page.htm", "a.pkg",
       "http://h:8080/Lessons/a.pkg"},
      {"query and fragment dropped", "http://h/a/b.htm?x=/y#z", "c.pkg", "http://h/a/c.pkg"},
      {"page at the root", "http://h/index.htm", "c.pkg", "http://h/c.pkg"},
      {"host only", "http://h", "c.pkg", "http://h/c.pkg"},
      {"sub-folder allowed", "http://h/a/p.htm", "sub\\c.pkg", "http://h/a/sub/c.pkg"},
      {"upper-case scheme", "HTTP://H/A/p.htm", "c.pkg", "HTTP://H/A/c.pkg"},
      {"dot dot", "http://h/a/p.htm", "../c.pkg", nullptr},
      {"dot dot with backslash", "http://h/a/p.htm", "x\\..\\..\\c.pkg", nullptr},
      {"encoded dot dot", "http://h/a/p.htm", "%2E%2E/c.pkg", nullptr},
      {"encoded slash", "http://h/a/p.htm", "x%2fc.pkg", nullptr},
      {"from the server's root", "http://h:8080/a/p.htm?q=/x/y", "/materials/x.pkg",
       "http://h:8080/materials/x.pkg"},
      {"from the root, backslash", "http://h/a/p.htm", "\\m\\x.pkg", "http://h/m/x.pkg"},
      {"from the root, dot dot", "http://h/a/p.htm", "/m/../../x.pkg", nullptr},
      {"another server", "http://h/a/p.htm", "//evil/x.pkg", nullptr},
      {"drive", "http://h/a/p.htm", "c:\\c.pkg", nullptr},
      {"empty", "http://h/a/p.htm", "", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // nullopt is the refusal; an accepted name yields the full address.
    const std::optional<QString> address =
        HttpPackageAddress(QString::fromUtf8(row.page), QString::fromUtf8(row.package));
    if (row.address == nullptr)
      EXPECT_FALSE(address.has_value()) << address->toStdString();
    else
      EXPECT_EQ(address, std::optional<QString>(QString::fromUtf8(row.address)));
  }
}

// A file address is percent-decoded, so %E8%AF%BE gives 课, and a plain path is taken as it is.
// Backslashes in the name become slashes. "..", an absolute name, and a page address that is not
// on disk are refused.
TEST(PageRelative, DiskNamesStayInThePageFolder) {
  const struct {
    const char* name;
    const char* page;
    const char* package;
    const char* path;  // nullptr: refused
  } rows[] = {
      {"file address", "file:///srv/Lessons/page.htm", "a.pkg", "/srv/Lessons/a.pkg"},
      {"encoded Chinese folder", "file:///srv/%E8%AF%BE/p.htm", "a.pkg", "/srv/课/a.pkg"},
      {"plain path", "/srv/L/p.htm", "sub\\a.pkg", "/srv/L/sub/a.pkg"},
      {"dot dot", "file:///srv/L/p.htm", "../a.pkg", nullptr},
      {"absolute", "file:///srv/L/p.htm", "/etc/passwd", nullptr},
      {"not on disk", "about:blank", "a.pkg", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto path = DiskPackagePath(QString::fromUtf8(row.page), QString::fromUtf8(row.package));
    if (row.path == nullptr)
      EXPECT_FALSE(path.has_value()) << path->string();
    else
      EXPECT_EQ(path, std::optional<std::filesystem::path>(row.path));
  }
}

// The scheme, host and port must all match, and the comparison ignores case. An omitted http port
// equals an explicit 80, but 8080 does not. "h.evil" differs from "h", https differs from http,
// and a page on disk never matches a web address.
TEST(PageRelative, SameServerMeansSchemeHostAndPort) {
  const struct {
    const char* page;
    const char* address;
    bool same;
  } rows[] = {
      {"http://h/a/p.htm", "http://h/b/x.pkg", true},
      {"http://H:80/a/p.htm", "HTTP://h/x.pkg", true},
      {"http://h:8080/p.htm", "http://h:8080/x.pkg", true},
      {"http://h:8080/p.htm", "http://h/x.pkg", false},
      {"http://h/p.htm", "http://other/x.pkg", false},
      {"http://h/p.htm", "http://h.evil/x.pkg", false},
      {"http://h/p.htm", "https://h/x.pkg", false},
      {"file:///srv/p.htm", "http://h/x.pkg", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(SameServer(QString::fromUtf8(row.page), QString::fromUtf8(row.address)), row.same)
        << row.page << " " << row.address;
}

}  // namespace
}  // namespace sorvane
