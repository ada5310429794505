// regsvr [-u] MODULE: registers (unregisters) one of the suite's components.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/regsvr/regsvr_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const regsvr::RegsvrOutcome outcome = regsvr::RunRegsvr(arguments);
  std::FILE* const stream = outcome.exitCode == regsvr::kExitOk ? stdout : stderr;
  std::fprintf(stream, "%s\n", outcome.message.c_str());
  return outcome.exitCode;
}
