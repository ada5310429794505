// Where a material goes: browser, desktop, desktop after a question, or nowhere.
#include <gtest/gtest.h>

#include "package_viewing/shell_handoff.h"

namespace package_viewing {
namespace {

TEST(DecideOpenWay, ByExtensionKindAndOrigin) {
  const MaterialOrigin local = MaterialOrigin::Local();
  const MaterialOrigin web = MaterialOrigin::Network(QStringLiteral("http://s/GetFile.asp?f=1"));
  // The upper-case "HTTPS" checks that the scheme is compared in any letter case and that https
  // counts as a web address here, unlike in the download test.
  const MaterialOrigin secure = MaterialOrigin::Network(QStringLiteral("HTTPS://s/a"));
  const MaterialOrigin localPath = MaterialOrigin::Network(QStringLiteral("/usr/bin/id"));
  const MaterialOrigin fileUrl = MaterialOrigin::Network(QStringLiteral("file:///usr/bin/id"));
  const MaterialOrigin hidden = MaterialOrigin::Network(QStringLiteral("x/HTTP://s/a"));
  constexpr auto kSingle = MaterialKind::kSingleFile;
  // A package entry skips the single-file list and only the engine's list decides, so "a.png" goes
  // to the browser as an entry but to the desktop as a single file.
  constexpr auto kEntry = MaterialKind::kPackageEntry;
  const struct {
    const char* file;
    MaterialKind kind;
    MaterialOrigin origin;
    OpenWay way;
  } rows[] = {
      {"a.txt", kSingle, web, OpenWay::kBrowser},
      {"a.HTM", kSingle, local, OpenWay::kBrowser},
      {"a.bmp", kSingle, secure, OpenWay::kBrowser},
      // On the viewer's browser list, but the engine cannot show them.
      {"a.doc", kSingle, local, OpenWay::kShell},
      {"a.PPT", kSingle, web, OpenWay::kAskThenShell},
      {"a.swf", kSingle, web, OpenWay::kAskThenShell},
      // Not on the list: the desktop, though the engine could show them.
      {"a.png", kSingle, local, OpenWay::kShell},
      {"a.desktop", kSingle, web, OpenWay::kAskThenShell},
      {"run.sh", kSingle, web, OpenWay::kAskThenShell},
      {"app.jar", kSingle, secure, OpenWay::kAskThenShell},
      {"tool.py", kSingle, web, OpenWay::kAskThenShell},
      {"noext", kSingle, web, OpenWay::kAskThenShell},
      {"noext", kSingle, local, OpenWay::kShell},
      {"a.exe", kSingle, local, OpenWay::kShell},
      {"index.htm", kEntry, web, OpenWay::kBrowser},
      {"a.png", kEntry, web, OpenWay::kBrowser},
      {"a.wav", kEntry, local, OpenWay::kBrowser},
      {"a.doc", kEntry, web, OpenWay::kAskThenShell},
      {"a.gsp", kEntry, web, OpenWay::kAskThenShell},
      {"a.qdx", kEntry, web, OpenWay::kAskThenShell},
      {"a.exe", kEntry, web, OpenWay::kAskThenShell},
      {"a.xls", kEntry, local, OpenWay::kShell},
      {"a.ppt", kEntry, local, OpenWay::kShell},
      // The network named something that is not on the web.
      {"id", kSingle, localPath, OpenWay::kRefuse},
      {"a.htm", kSingle, fileUrl, OpenWay::kRefuse},
      {"a.htm", kSingle, hidden, OpenWay::kRefuse},
  };
  for (const auto& row : rows) {
    // File names repeat across rows, so the trace joins the file with its origin's address.
    SCOPED_TRACE(std::string(row.file) + " from " + row.origin.address.toStdString());
    // The C string converts to a path implicitly.
    EXPECT_EQ(DecideOpenWay(row.file, row.kind, row.origin), row.way);
  }
}

TEST(HandOffQuestion, NamesTheFileAndWhereItCameFrom) {
  const QString question = HandOffQuestion(
      QStringLiteral("文件[run.sh]"), MaterialOrigin::Network(QStringLiteral("http://s/a/run.sh")));
  // Only the start, the address and the closing question mark are checked, so the wording in
  // between may change without breaking the test.
  EXPECT_TRUE(question.startsWith(QStringLiteral("文件[run.sh]"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("http://s/a/run.sh"))) << question.toStdString();
  EXPECT_TRUE(question.endsWith(QStringLiteral("么？"))) << question.toStdString();
}

}  // namespace
}  // namespace package_viewing
