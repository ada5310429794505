/*
 * Runs the pkgtool binary through popen with a shell command built from its path and the caller's
 * words. Each word is single-quoted, so the shell expands nothing. Standard error goes to a file
 * and standard input is empty. The result gathers the output, the exit status and the error text.
 * WriteLessonFolder lays down a three-file folder for tests to pack.
 */
#include "pkg/tool/tests/pkgtool_runner.h"

#include <sys/wait.h>

#include <cstdio>

#include "testing/temp_dir.h"

namespace pkgtool_testing {
namespace {

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  // Each ' closes the quotes, adds an escaped quote and reopens them, so it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

Outcome RunPkgtool(const std::vector<std::string>& words, const std::filesystem::path& errFile) {
  std::string command = Quoted(PKGTOOL_PATH);
  for (const std::string& word : words) command += " " + Quoted(word);
  command += " 2>" + Quoted(errFile.string()) + " </dev/null";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.out.append(buffer, got);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.err = testing_support::ReadFileBytes(errFile);
  return outcome;
}

void WriteLessonFolder(const std::filesystem::path& folder) {
  testing_support::WriteFileBytes(folder / "index.htm", "<html><img src=sub/pic.gif></html>");
  testing_support::WriteFileBytes(folder / "sub/pic.gif", "GIF89a...");
  testing_support::WriteFileBytes(folder / "课文.txt", "课文");
}

}  // namespace pkgtool_testing
