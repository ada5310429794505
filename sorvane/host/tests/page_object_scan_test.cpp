// Reading the page scan's reply (the script itself runs in page_host_window_test).
#include <gtest/gtest.h>

#include "sorvane/host/page_object_scan.h"
#include "sorvane/host/tests/fake_control.h"

namespace sorvane::host {
namespace {

TEST(PageObjectScan, ScriptLooksForTheClassInLowerCaseWithoutBraces) {
  // The class id appears quoted, in lower case, with the "clsid:" prefix and no braces.
  const QString script = ObjectScanScript(test::kFakeControlClsid);
  EXPECT_TRUE(script.contains(QStringLiteral("'clsid:6a0d2c11-3b4e-4f50-8a61-7b8c9daebf01'")))
      << script.toStdString();
}

TEST(PageObjectScan, ReadsObjectsScaledByZoom) {
  // Rectangles are scaled by the zoom and rounded: right = (10.4 + 300) × 1.5 = 465.6, which
  // becomes 466; bottom = (−20 + 150.5) × 1.5 = 195.75, which becomes 196. A negative width (−5)
  // becomes zero, leaving right equal to left.
  const std::optional<ObjectScan> scan =
      ParseObjectScan(QStringLiteral(R"({"address":"http://h/a.htm","objects":[
        {"pkg":"春晓.pkg","left":10.4,"top":-20,"width":300,"height":150.5,"visible":true},
        {"pkg":null,"left":0,"top":0,"width":0,"height":0,"visible":false},
        {"pkg":"","left":1,"top":2,"width":-5,"height":3,"visible":true}]})"),
                      1.5);
  ASSERT_TRUE(scan.has_value());
  EXPECT_EQ(scan->pageAddress, "http://h/a.htm");
  ASSERT_EQ(scan->objects.size(), 3u);
  EXPECT_EQ(scan->objects[0].pkgFileName, "春晓.pkg");
  const RECT first = scan->objects[0].rect;
  EXPECT_EQ((std::vector<LONG>{first.left, first.top, first.right, first.bottom}),
            (std::vector<LONG>{16, -30, 466, 196}));
  EXPECT_TRUE(scan->objects[0].visible);
  EXPECT_EQ(scan->objects[1].pkgFileName, std::nullopt);  // no parameter: leave the property
  EXPECT_FALSE(scan->objects[1].visible);
  EXPECT_EQ(scan->objects[2].pkgFileName, "");  // an empty value is still a value
  EXPECT_EQ(scan->objects[2].rect.right, scan->objects[2].rect.left);  // no negative width
}

// The parser accepts only a JSON object with a string address and an objects list whose entries
// are objects; each row breaks exactly one of these.
TEST(PageObjectScan, RejectsRepliesTheScriptDoesNotGive) {
  const struct {
    const char* name;
    const char* reply;
  } rows[] = {
      {"empty", ""},
      {"not JSON", "undefined"},
      {"an array", "[]"},
      {"no address", R"({"objects":[]})"},
      {"objects not a list", R"({"address":"x","objects":{}})"},
      {"an object that is a number", R"({"address":"x","objects":[3]})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(ParseObjectScan(QString::fromUtf8(row.reply), 1.0).has_value());
  }
}

}  // namespace
}  // namespace sorvane::host
