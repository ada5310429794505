// The command line of tesscli: options first or anywhere, then a command and its arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesscli {

struct CliOptions {
  std::string server;  // dotted IPv4 address
  std::string user;
  std::optional<std::string> password;  // from --password; else the environment or a prompt
  std::string clientIp;                 // empty: the local address that reaches the server
  std::vector<int32_t> fields;          // sql: field numbers; empty: every field
  int32_t from = 0;                     // sql: first record
  std::optional<int32_t> limit;         // sql: most records shown
  int32_t firstNumber = 0;              // number of the first library and user on the server
  bool help = false;
  std::string command;
  std::vector<std::string> arguments;
};

inline constexpr const char* kServerVariable = "TESSCLI_SERVER";
inline constexpr const char* kUserVariable = "TESSCLI_USER";
inline constexpr const char* kPasswordVariable = "TESSCLI_PASSWORD";
inline constexpr const char* kDefaultServer = "127.0.0.1";

using Environment = std::function<std::optional<std::string>(const char* name)>;

// Parses the arguments after the program name. Returns the options, or an error text naming
// the option that is wrong.
struct ParsedCommandLine {
  std::optional<CliOptions> options;
  std::string error;
};
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const Environment& environment);

// The text of --help.
std::string HelpText();

}  // namespace tesscli
