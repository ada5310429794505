// Command-line parsing for tesscli; defaults come from the environment passed in.
#include "tesslink/cli/cli_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <limits>

namespace tesscli {
namespace {

// Accepts only a whole decimal int32 with an optional leading minus: "20" gives 20, while "",
// "2x", "+3" and "99999999999" give nullopt.
std::optional<int32_t> ParseNumber(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// Splits at commas and skips empty items: "0,,2," gives {0, 2}, but "" or "," gives nullopt
// because no number remains, and any item that is not a number fails the whole list.
std::optional<std::vector<int32_t>> ParseFieldList(const std::string& text) {
  std::vector<int32_t> fields;
  size_t start = 0;
  // The loop runs once past the last comma so the final item is read; the find result is clamped
  // to the text's size, which ends the loop once start passes it.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    if (!item.empty()) {
      const std::optional<int32_t> number = ParseNumber(item);
      if (!number) return std::nullopt;
      fields.push_back(*number);
    }
    start = comma + 1;
  }
  if (fields.empty()) return std::nullopt;
  return fields;
}

// inet_pton's AF_INET form requires four decimal parts, so host names and IPv6 texts are refused.
bool IsDottedAddress(const std::string& text) {
  in_addr address;
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const Environment& environment) {
  CliOptions options;
  // The environment only supplies defaults; options parsed below overwrite them, and an empty user
  // is left for the commands that log in to reject.
  options.server = environment(kServerVariable).value_or(kDefaultServer);
  options.user = environment(kUserVariable).value_or("");
  // Every error returns with no options at all, so a caller never sees half-parsed values.
  const auto fail = [](std::string error) {
    return ParsedCommandLine{std::nullopt, std::move(error)};
  };

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      continue;
    }
    // Everything after "--" is positional, even words beginning with '-', so a value such as -5
    // must come after it.
    if (argument == "--") {
      for (++i; i < arguments.size(); ++i) {
        (options.command.empty() ? options.command : options.arguments.emplace_back()) =
            arguments[i];
      }
      break;
    }
    // A lone "-" or any word not starting with '-' is positional: the first becomes the command
    // and the rest its arguments, wherever options appear between them.
    if (argument.size() < 2 || argument[0] != '-') {
      (options.command.empty() ? options.command : options.arguments.emplace_back()) = argument;
      continue;
    }
    // Options that take a value: "--name value" or "--name=value".
    std::string name = argument;
    std::optional<std::string> value;
    if (const size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // An inline value wins; otherwise the next argument is consumed whatever it looks like, so "-u
    // --help" makes the user "--help", and an option at the very end has no value.
    const auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "-s" || name == "--server") {
      const auto text = takeValue();
      // An empty inline value, as in "--server=", fails the address check like a missing one.
      if (!text || !IsDottedAddress(*text)) return fail(name + " needs a dotted IPv4 address");
      options.server = *text;
    } else if (name == "-u" || name == "--user") {
      const auto text = takeValue();
      if (!text) return fail(name + " needs a user name");
      options.user = *text;
    } else if (name == "--password") {
      const auto text = takeValue();
      if (!text) return fail("--password needs a value");
      options.password = *text;
    } else if (name == "--client-ip") {
      const auto text = takeValue();
      if (!text || !IsDottedAddress(*text)) return fail("--client-ip needs a dotted IPv4 address");
      options.clientIp = *text;
    } else if (name == "--fields") {
      const auto text = takeValue();
      // A missing value and an unparsable list reach the same error.
      const auto fields = text ? ParseFieldList(*text) : std::nullopt;
      if (!fields) return fail("--fields needs field numbers separated by commas, such as 0,2,3");
      options.fields = *fields;
    } else if (name == "--from" || name == "--limit" || name == "--first-number") {
      const auto text = takeValue();
      const auto number = text ? ParseNumber(*text) : std::nullopt;
      if (!number || *number < 0) return fail(name + " needs a number of 0 or more");
      if (name == "--from") options.from = *number;
      if (name == "--limit") options.limit = *number;
      if (name == "--first-number") options.firstNumber = *number;
    } else {
      // The error quotes the argument as typed, including any "=value" part.
      return fail("unknown option " + argument);
    }
  }
  // --help alone is enough; without it a command must have been given.
  if (options.command.empty() && !options.help) return fail("no command given (see --help)");
  return {std::move(options), ""};
}

// A raw string literal, so its line breaks and indentation are printed exactly as written.
std::string HelpText() {
  return R"(Usage: tesscli [options] <command> [arguments]

A command-line client of the material library's database server.

Commands:
  ping                      tell whether the server accepts connections
  sql <statement>           log in, run the SQL statement, print its records as a table
  libs                      list the server's libraries
  users                     list the user accounts
  user <name>               show one account and its rights
  status                    show logins open, limits, time-outs and the log state
  set-max-links <n>         set the server's limit of open logins
  set-max-concurrent <n>    set the server's concurrency limit
  set-timeouts <v1> <v2>    set the server's two time-out values (logs in)
  pause | resume            pause or resume the server
  log on | log off          switch the server's log on or off
  log lines <file>          count the lines of a server log file
  log show <file> [first [count]]   print lines of a server log file (default: the last 20)

Options:
  -s, --server <address>    the server's dotted IPv4 address (default $TESSCLI_SERVER or 127.0.0.1)
  -u, --user <name>         the user to log in as (default $TESSCLI_USER)
      --password <text>     the password; visible to other users of this machine, so prefer
                            $TESSCLI_PASSWORD or the prompt (without echo) that appears otherwise
      --client-ip <address> the address the login is made for (default: this machine's address
                            towards the server)
      --fields <list>       sql: field numbers to show, such as 0,2,3 (default: every field)
      --from <n>            sql: first record to show, counting from 0 (default 0)
      --limit <n>           sql: most records to show (default: all)
      --first-number <n>    number of the first library and user on this server (default 0)
  -h, --help                show this text

The port is 6718, or $QELDA_TESSLINK_PORT. Messages are in Chinese when the locale is zh_*.
Exit status: 0 done, 1 the server refused or could not be reached, 2 wrong usage.
)";
}

}  // namespace tesscli
