// The "-f"/"-t" rule of the viewer's one argument, and real paths that hold "-f" and "-t".
#include <gtest/gtest.h>

#include "meridoc/command_line.h"
#include "testing/temp_dir.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;

// Each row gives an argument and the file expected from it. The rows cover the plain form, the "-f
// … -t" form and its failures.
TEST(ParseCommandLine, CutsTheFileOutOfTheArgument) {
  const struct {
    const char* name;
    const char* argument;
    const char* file;
  } rows[] = {
      {"plain path", "/home/t/课件.pkg", "/home/t/课件.pkg"},
      {"plain path with blanks", "/home/t/my lesson.pkg", "/home/t/my lesson.pkg"},
      {"-f path -t title", "-f/home/t/a.pkg -t 标题", "/home/t/a.pkg"},
      {"blank after -f kept, trailing blanks dropped", "-f /home/t/a.pkg   -t x", " /home/t/a.pkg"},
      {"-f without -t gives no file", "-f/home/t/a.pkg", ""},
      {"-t right after -f gives no file", "-f-t x", ""},
      {"-t before -f gives no file", "-t x -f/a.pkg", ""},
      {"empty file between the marks", "-f -t x", ""},
      {"missing plain path holding -f is cut up", "/nowhere/my-files/x-tests/a.pkg", "iles/"},
      {"empty argument", "", ""},
  };
  // SCOPED_TRACE labels any failing expectation with the row's name.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseCommandLine(row.argument), row.file);
  }
}

TEST(ParseCommandLine, AnExistingPathIsTakenWholeEvenWithDashFAndDashT) {
  const testing_support::TempDir dir;
  fs::create_directories(dir / "my-files" / "x-tests");
  testing_support::WriteFileBytes(dir / "my-files" / "x-tests" / "a-f b-t.pkg", "PKG");
  testing_support::WriteFileBytes(dir / "b.pkg", "PKG");
  // Relative names: the temporary folder's own name may hold "-t".
  const fs::path before = fs::current_path();
  // Switching the working directory lets the rows use relative paths that resolve inside the
  // temporary folder. It is restored below so later tests see the original directory.
  fs::current_path(dir.Path());

  const struct {
    const char* name;
    const char* argument;
    const char* file;
  } rows[] = {
      {"file under folders holding -f and -t", "my-files/x-tests/a-f b-t.pkg",
       "my-files/x-tests/a-f b-t.pkg"},
      {"folder holding -f and -t", "my-files/x-tests", "my-files/x-tests"},
      // The described form still names an existing file between its marks.
      {"-f existing path -t title", "-fb.pkg -t 标题", "b.pkg"},
      {"-f existing path without -t", "-fb.pkg", ""},
      {"missing file holding -f and -t", "my-files/x-tests/gone.pkg", "iles/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseCommandLine(row.argument), row.file);
  }
  // An absolute existing path is also taken whole, even though it passes through the temporary
  // folder's own name.
  const std::string absolute = (dir / "my-files" / "x-tests" / "a-f b-t.pkg").string();
  EXPECT_EQ(ParseCommandLine(absolute), absolute);
  // The restore is reached because only EXPECT checks precede it, and they do not return early.
  fs::current_path(before);
}

}  // namespace
}  // namespace meridoc
