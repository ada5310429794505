// Parsing qelda_materialserver's command line.
#include "servers/materialserver/http/server_command_line.h"

#include <charconv>

namespace materialserver {

const char* const kServerUsage =
    "Usage: qelda_materialserver [--no-demo | --demo-password PASSWORD] [--view-cache-mb MB]\n"
    "                            [--database-server ADDRESS] [--page-time-limit SECONDS]\n"
    "                            [--page-memory-mb MB] ADDRESS:PORT FOLDER\n"
    "       qelda_materialserver add-user FOLDER NAME\n"
    "       qelda_materialserver add-folder FOLDER USER NAME [--in PARENT]\n"
    "       qelda_materialserver add-material FOLDER USER NAME LOCATION [--in PARENT]\n"
    "       qelda_materialserver list FOLDER USER [--in PARENT]\n"
    "\n"
    "Serves the files under FOLDER/www and the network material folder page\n"
    "/qumax/collect/GetPkg.asp from the favourites in FOLDER/favourites.sqlite. PORT 0 picks a\n"
    "free port; the line printed at start says which. The first start on a folder without a\n"
    "database seeds a demo: the user \"teacher\" with the password of --demo-password, else of\n"
    "$QELDA_MATERIAL_DEMO_PASSWORD, else \"qelda\" (with a warning), and its favourites;\n"
    "--no-demo seeds nothing, and a server without users says how to add the first.\n"
    "/view/PACKAGE shows a package under FOLDER/www in any browser; its members are unpacked once\n"
    "into FOLDER/view-cache, kept under MB megabytes (default 512), least recently used first "
    "out.\n"
    "SIGINT or SIGTERM stops the server.\n"
    "\n"
    "Files ending in .asp are server-side pages in JScript. --database-server (default\n"
    "127.0.0.1) is their Application(\"DatabaseServer\"); a page running longer than\n"
    "--page-time-limit (default 60) is stopped, and so is a page whose script heap grows\n"
    "more than --page-memory-mb (default 512).\n"
    "\n"
    "add-user reads the new user's password from the first line of standard input.\n"
    "add-folder and add-material add to the root of USER's favourites, or to the folder PARENT;\n"
    "folder names are unique per user. LOCATION is an address (http://...) or a path on this\n"
    "server (/materials/a.pkg), which the listing turns into an address on the host the viewer\n"
    "reached. list shows one level of USER's favourites.\n";

namespace {

// Splits at the last colon so an IPv6 address keeps its own colons: "[::1]:8080" gives colon 5,
// address "[::1]" stripped to "::1", and port 8080. A leading colon (":80") is refused because the
// address would be empty. Port 0 passes and means any free port.
bool ParseAddressPort(const std::string& text, std::string& address, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  address = text.substr(0, colon);
  // The size above 2 keeps "[]" from being stripped to an empty address; it stays as written.
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);  // [::1]:8080
  const std::string portText = text.substr(colon + 1);
  unsigned value = 0;
  // from_chars into an unsigned refuses a sign or a leading blank. The end check refuses trailing
  // text such as "80x", and the explicit bound refuses 65536 and up, which an unsigned would still
  // hold.
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
      value > 65535)
    return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Zero is refused, and so is anything above kMaxViewCacheMb (1 << 20): "1048576" passes, "1048577"
// fails.
bool ParseMegabytes(const std::string& text, uint64_t& megabytes) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > kMaxViewCacheMb)
    return false;
  megabytes = value;
  return true;
}

// When the text parses but fails the end or range check, `value` has already been written; "0"
// leaves 0 in it. Callers drop the whole line on false, so such a value never escapes.
bool ParsePositive(const std::string& text, unsigned limit, unsigned& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value > 0 &&
         value <= limit;
}

}  // namespace

// Options are taken from anywhere among the words in one pass, and the rest are kept in order as
// positionals. The command is then chosen from the first positional, with a known command word
// winning over serving. A repeated option keeps its last value.
std::optional<ServerCommandLine> ParseServerCommandLine(const std::vector<std::string>& words,
                                                        std::string& error) {
  ServerCommandLine line;
  bool viewCacheGiven = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Help ends the scan at once and words after it are never checked, so "--help --bogus" yields
    // kHelp while "--bogus --help" is an error.
    if (word == "--help" || word == "-h") return line;
    if (word == "--no-demo") {
      line.demo = false;
      continue;
    }
    if (word == "--demo-password" || word == "--in" || word == "--view-cache-mb") {
      // The bound check comes before ++i, so an option given last is reported instead of read past
      // the end of the vector.
      if (i + 1 >= words.size()) {
        error = word + " needs a value";
        return std::nullopt;
      }
      if (word == "--view-cache-mb") {
        if (!ParseMegabytes(words[++i], line.viewCacheMb)) {
          error = "--view-cache-mb needs a number of megabytes from 1 to " +
                  std::to_string(kMaxViewCacheMb);
          return std::nullopt;
        }
        viewCacheGiven = true;
        continue;
      }
      (word == "--in" ? line.inFolder : line.demoPassword) = words[++i];
    } else if (word == "--database-server" || word == "--page-time-limit" ||
               word == "--page-memory-mb") {
      if (i + 1 >= words.size()) {
        error = word + " needs a value";
        return std::nullopt;
      }
      const std::string& value = words[++i];
      // This is set before the value is checked. A bad value drops the whole line, so the flag
      // only survives together with valid values.
      line.pageOptionGiven = true;
      // The ternary picks the bound: time up to 24 * 3600 = 86400 seconds, memory up to 1048576
      // megabytes.
      if (word == "--database-server") {
        line.databaseServer = value;
      } else if (word == "--page-time-limit"
                     ? !ParsePositive(value, 24 * 3600, line.pageTimeLimitSeconds)
                     : !ParsePositive(value, 1024 * 1024, line.pageMemoryMegabytes)) {
        error = word + " needs a positive whole number, not " + value;
        return std::nullopt;
      }
    } else if (word.starts_with("--")) {
      error = "unknown option " + word;
      return std::nullopt;
    } else {
      positional.push_back(word);
    }
  }
  if (positional.empty()) {
    error = "no ADDRESS:PORT or command given";
    return std::nullopt;
  }
  // Each command needs exactly arguments + 1 positionals. For example, add-material FOLDER USER
  // NAME LOCATION has 4 arguments and 5 positionals with the word.
  struct Form {
    const char* word;
    ServerCommand command;
    size_t arguments;  // after the command word
  };
  static constexpr Form kForms[] = {{"add-user", ServerCommand::kAddUser, 2},
                                    {"add-folder", ServerCommand::kAddFolder, 3},
                                    {"add-material", ServerCommand::kAddMaterial, 4},
                                    {"list", ServerCommand::kList, 2}};
  for (const Form& form : kForms) {
    if (positional[0] != form.word) continue;
    if (positional.size() != form.arguments + 1) {
      error = std::string(form.word) + " needs " + std::to_string(form.arguments) + " arguments";
      return std::nullopt;
    }
    // Serving options are refused for the commands. When several were given, the message names the
    // first of demo password, --no-demo, view cache and page options, in that order.
    if (line.demoPassword || !line.demo || viewCacheGiven || line.pageOptionGiven) {
      error = std::string(line.demoPassword ? "--demo-password"
                          : !line.demo      ? "--no-demo"
                          : viewCacheGiven  ? "--view-cache-mb"
                                            : "the page options") +
              " is for serving only";
      return std::nullopt;
    }
    line.command = form.command;
    line.folder = positional[1];
    // After the command word, add-user takes FOLDER NAME. The others take FOLDER USER, then NAME
    // unless the command is list, then LOCATION for add-material.
    if (form.command == ServerCommand::kAddUser) {
      line.name = positional[2];
    } else {
      line.user = positional[2];
      if (form.command != ServerCommand::kList) line.name = positional[3];
      if (form.command == ServerCommand::kAddMaterial) line.location = positional[4];
    }
    if (line.inFolder && form.command == ServerCommand::kAddUser) {
      error = "--in is for add-folder, add-material and list";
      return std::nullopt;
    }
    return line;
  }
  // Any first positional that is not a command word lands here, so "add-usr F N" is reported as a
  // wrong serving line because it has three positionals.
  if (positional.size() != 2) {
    error = "serving needs ADDRESS:PORT and FOLDER";
    return std::nullopt;
  }
  if (!ParseAddressPort(positional[0], line.address, line.port)) {
    error = "not ADDRESS:PORT: " + positional[0];
    return std::nullopt;
  }
  if (line.inFolder) {
    error = "--in is for add-folder, add-material and list";
    return std::nullopt;
  }
  // Only serving checks this pair, since the command branch above already refused either option on
  // its own.
  if (line.demoPassword && !line.demo) {
    error = "--demo-password and --no-demo exclude each other";
    return std::nullopt;
  }
  line.command = ServerCommand::kServe;
  line.folder = positional[1];
  return line;
}

}  // namespace materialserver
