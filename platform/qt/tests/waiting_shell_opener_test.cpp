// The shell's "open" verb judged by xdg-open's exit status, with a stand-in xdg-open first in PATH.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/waiting_shell_opener.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(WaitingXdgShellOpener, ReportsWhatXdgOpenSays) {
  TempDir dir;
  const std::string path = dir.Path().string() + ":" + std::getenv("PATH");
  const ScopedEnv searchPath("PATH", path);
  const struct {
    const char* name;
    const char* script;
    bool opened;
  } rows[] = {
      {"handler started",
       "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument\"\nexit 0\n", true},
      {"no handler for the type", "#!/bin/sh\nexit 3\n", false},
      {"handler failed", "#!/bin/sh\nexit 4\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(dir / "xdg-open", row.script);
    chmod((dir / "xdg-open").c_str(), 0755);
    WaitingXdgShellOpener shell;
    EXPECT_EQ(shell.Open(dir / "课件 a.pkg"), row.opened);
  }
  // The path went as one argument, made absolute.
  EXPECT_EQ(ReadFileBytes(dir / "argument"), (dir / "课件 a.pkg").string());

  // No xdg-open at all.
  const ScopedEnv emptyPath("PATH", (dir / "nothing").string());
  WaitingXdgShellOpener shell;
  EXPECT_FALSE(shell.Open(dir / "a.pkg"));
}

}  // namespace
}  // namespace platform
