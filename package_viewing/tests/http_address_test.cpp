// Which addresses the viewer and the control download before showing them.
#include "package_viewing/http_address.h"

#include <gtest/gtest.h>

namespace package_viewing {
namespace {

TEST(IsHttpAddress, FindsTheSchemeInAnyCaseAnywhere) {
  const struct {
    const char* name;
    const char* address;
    bool http;
  } rows[] = {
      {"lower case", "http://127.0.0.1/www/a.pkg", true},
      {"upper case", "HTTP://127.0.0.1/WWW/A.PKG", true},
      {"mixed case", "Http://h/a.htm", true},
      {"inside the text", "\xE7\xBD\x91\xE5\x9D\x80=http://h/a.pkg", true},
      {"local path", "/home/u/a.pkg", false},
      {"file address", "file:///home/u/a.pkg", false},
      {"https is not matched", "https://h/a.pkg", false},
      {"one slash", "http:/h/a.pkg", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) {
    // Tags a failure with the row's name.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsHttpAddress(QString::fromUtf8(row.address)), row.http);
  }
}

}  // namespace
}  // namespace package_viewing
