// The commands of tesscli, each a few calls of the client library, printing to the streams given.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tesslink/cli/cli_options.h"
#include "tesslink/cli/server_messages.h"

namespace tesscli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the server refused, or could not be reached
inline constexpr int kExitUsage = 2;

struct CommandContext {
  const CliOptions& options;
  // The password for commands that log in, asked only when one of them runs. nullopt: none.
  std::function<std::optional<std::string>()> askPassword;
  std::ostream& out;
  std::ostream& err;
  Language language;
};

// Runs options.command; returns the exit status. Messages go to err, results to out.
int RunCommand(const CommandContext& context);

}  // namespace tesscli
