// Addresses shown to the user never carry a password.
#include <gtest/gtest.h>

#include "meridoc/viewer_session.h"

namespace meridoc {
namespace {

TEST(DisplayAddress, NeverShowsAPassword) {
  EXPECT_EQ(DisplayAddress(QStringLiteral("http://s/GetPkg.asp?Username=a&Password=secret")),
            QStringLiteral("http://s/GetPkg.asp?Username=a"));
  EXPECT_EQ(DisplayAddress(QStringLiteral("http://u:secret@s/a.pkg")),
            QStringLiteral("http://s/a.pkg"));
  EXPECT_EQ(DisplayAddress(QStringLiteral("http://s/a.pkg")), QStringLiteral("http://s/a.pkg"));
}

}  // namespace
}  // namespace meridoc
