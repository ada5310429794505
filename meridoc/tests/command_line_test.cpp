// The "-f"/"-t" rule of the viewer's one argument.
#include <gtest/gtest.h>

#include "meridoc/command_line.h"

namespace meridoc {
namespace {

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
      {"plain path holding -f is cut up too", "/data/my-files/x-tests/a.pkg", "iles/"},
      {"empty argument", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseCommandLine(row.argument), row.file);
  }
}

}  // namespace
}  // namespace meridoc
