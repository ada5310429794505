// tesscli: a command-line client of the database server over libtesslink.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/command_line.h"
#include "tesslink/cli/cli_options.h"
#include "tesslink/cli/commands.h"
#include "tesslink/cli/password_prompt.h"
#include "tesslink/cli/server_messages.h"

int main(int argc, char** argv) {
  using namespace tesscli;
  const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  // This tells an unset variable (nullopt) apart from one set to an empty string, which comes back
  // as "".
  const Environment environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  const ParsedCommandLine parsed = ParseCommandLine(arguments, environment);
  // A parse error goes to stderr after the program's name and ends with the usage status, before
  // any command runs.
  if (!parsed.options) {
    std::cerr << "tesscli: " << parsed.error << "\n";
    return kExitUsage;
  }
  // Help takes precedence over any command: it prints and exits without calling RunCommand.
  if (parsed.options->help) {
    std::cout << HelpText();
    return kExitDone;
  }
  const CommandContext context{*parsed.options,
                               [&]() -> std::optional<std::string> {
                                 // The variable named by kPasswordVariable takes precedence over
                                 // the terminal, even when it is set to an empty string. The
                                 // lambda holds environment by reference; environment lives in
                                 // main for the whole of RunCommand.
                                 if (auto password = environment(kPasswordVariable))
                                   return password;
                                 return ReadPasswordFromTerminal("Password: ");
                               },
                               std::cout, std::cerr, LanguageFromEnvironment()};
  return RunCommand(context);
}
