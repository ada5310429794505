// Request paths never leave the served folder: dot components, backslashes, links that lead out.
#include "servers/materialserver/package_web/served_files.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;
using testing_support::WriteFileBytes;

TEST(ServedFiles, FindsFilesInsideAndRefusesEverythingElse) {
  testing_support::TempDir temp;
  const fs::path www = temp / "www";
  WriteFileBytes(www / "index.htm", "home");
  WriteFileBytes(www / "materials/sample.pkg", "PKG");
  WriteFileBytes(www / "lessons/index.html", "lessons");
  WriteFileBytes(www / "课文/第一课.htm", "lesson one");
  fs::create_directories(www / "empty");
  WriteFileBytes(temp / "favourites.sqlite", "secret");
  WriteFileBytes(temp / "outside/index.htm", "outside");
  // These three links lead out of www: to a single file, to a whole folder, and through a relative
  // "../.." that climbs from www/materials up to temp.
  fs::create_symlink(temp / "favourites.sqlite", www / "db-link");
  fs::create_symlink(temp / "outside", www / "outside-folder");
  fs::create_symlink("../..", www / "materials/up");
  fs::create_symlink("sample.pkg", www / "materials/alias.pkg");  // a link that stays inside
  // Resolved beneath the folder, an absolute link starts above it, wherever it points.
  fs::create_symlink(www / "index.htm", www / "absolute-inside.htm");

  // servedFile is relative to www and goes through fs::canonical, so the alias.pkg row expects the
  // path of the link's target, materials/sample.pkg.
  const struct {
    const char* path;
    FileLookup result;
    const char* servedFile;  // below www, for kFound
  } rows[] = {
      {"/", FileLookup::kFound, "index.htm"},
      {"/materials/sample.pkg", FileLookup::kFound, "materials/sample.pkg"},
      {"//materials//sample.pkg", FileLookup::kFound, "materials/sample.pkg"},
      {"/lessons", FileLookup::kFound, "lessons/index.html"},
      {"/lessons/", FileLookup::kFound, "lessons/index.html"},
      {"/课文/第一课.htm", FileLookup::kFound, "课文/第一课.htm"},
      {"/materials/alias.pkg", FileLookup::kFound, "materials/sample.pkg"},
      {"/missing.pkg", FileLookup::kMissing, nullptr},
      {"/empty", FileLookup::kMissing, nullptr},
      {"/../favourites.sqlite", FileLookup::kBadPath, nullptr},
      {"/materials/../index.htm", FileLookup::kBadPath, nullptr},
      {"/materials/..", FileLookup::kBadPath, nullptr},
      {"/./index.htm", FileLookup::kBadPath, nullptr},
      {"/..\\favourites.sqlite", FileLookup::kBadPath, nullptr},
      {"/materials\\sample.pkg", FileLookup::kBadPath, nullptr},
      {"relative/index.htm", FileLookup::kBadPath, nullptr},
      {"", FileLookup::kBadPath, nullptr},
      {"/db-link", FileLookup::kOutside, nullptr},
      {"/outside-folder", FileLookup::kOutside, nullptr},
      {"/outside-folder/index.htm", FileLookup::kOutside, nullptr},
      {"/materials/up/favourites.sqlite", FileLookup::kOutside, nullptr},
      {"/absolute-inside.htm", FileLookup::kOutside, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // FindServedFile takes the served folder and the raw request path. It returns a result code
    // and, when found, the resolved file path.
    const ServedFile found = FindServedFile(www, row.path);
    EXPECT_EQ(found.result, row.result);
    if (row.servedFile) {
      EXPECT_EQ(found.path, fs::canonical(www / row.servedFile));
    }
  }
  // The explicit length of 15 keeps the embedded NUL: "/index.htm" is 10 bytes, the NUL is 1 and
  // ".pkg" is 4. Built from a plain const char*, the string would end at the NUL and name a file
  // that exists.
  const std::string withNul("/index.htm\0.pkg", 15);
  EXPECT_EQ(FindServedFile(www, withNul).result, FileLookup::kBadPath);
  // A served folder whose name is a prefix of a neighbour's does not serve the neighbour.
  WriteFileBytes(temp / "www2/x.htm", "neighbour");
  fs::create_symlink(temp / "www2/x.htm", www / "neighbour.htm");
  EXPECT_EQ(FindServedFile(www, "/neighbour.htm").result, FileLookup::kOutside);
}

// The match on the extension ignores letter case, and a name without a known extension falls back
// to application/octet-stream.
TEST(ServedFiles, ContentTypesByExtensionInAnyCase) {
  EXPECT_STREQ(ContentTypeFor("a/INDEX.HTM"), "text/html");
  EXPECT_STREQ(ContentTypeFor("b.pkg"), "application/x-qelda-package");
  EXPECT_STREQ(ContentTypeFor("set.MED"), "application/x-qelda-material-set");
  EXPECT_STREQ(ContentTypeFor("noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace materialserver
