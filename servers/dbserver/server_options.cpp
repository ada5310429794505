// Command-line parsing for qelda_dbserver.
#include "servers/dbserver/server_options.h"

#include <charconv>

#include "servers/dbserver/support_names.h"

namespace dbserver {

// The help text for --help; its option names are the ones compared in TakeOption, plus --no-demo
// and --help/-h, which ParseServerOptions handles itself, while the numeric ranges checked in
// TakeOption are not repeated here.
const char* const kServerUsage =
    "usage: qelda_dbserver [options] ADDRESS DATABASE\n"
    "       qelda_dbserver --address ADDRESS --database DATABASE [options]\n"
    "Serves the material library's database protocol on ADDRESS (dotted IPv4), port 6718,\n"
    "from the SQLite file DATABASE (created and seeded with demo content on first start).\n"
    "Stops on SIGINT or SIGTERM.\n"
    "options:\n"
    "  --port N               another port (the client always uses 6718)\n"
    "  --log-dir DIR          folder of dbserver.log (default: beside DATABASE)\n"
    "  --admin-password PW    password of the seeded administrator \"admin\" (at most 8 bytes;\n"
    "                         or $QELDA_DBSERVER_ADMIN_PASSWORD; demo default \"admin123\")\n"
    "  --no-demo              seed a new database with the administrator alone, and only when\n"
    "                         it has a password; no demo users, no sample library\n"
    "  --demo-password PW     password of the seeded demo users (or "
    "$QELDA_DBSERVER_DEMO_PASSWORD;\n"
    "                         default \"qelda\")\n"
    "  --trusted-peers LIST   addresses allowed the administration requests that carry no login\n"
    "                         (default 127.0.0.0/8)\n"
    "  --kdf-iterations N     PBKDF2 iterations for new password hashes (default 100000)\n"
    "  --workers N            requests run at once (default 16)\n"
    "  --io-timeout-ms N      time a client has to send its request (default 10000)\n"
    "  --reply-timeout-ms N   time a client has to take its reply once it is ready (default "
    "60000)\n"
    "  --max-connections-per-peer N\n"
    "                         connections one address may hold open at once (default 64)\n"
    "  --sql-timeout-ms N     time one SQL statement may run (default 5000)\n"
    "  --help                 this text\n";

namespace {

// Succeeds only when std::from_chars uses up the whole text and the number lies within [minimum,
// maximum]. So "12x", "", " 5" and "+5" fail, and so does a number too large for int. On a false
// result `out` may already hold a partly parsed number, so callers read it only after true.
bool ParseInt(const std::string& text, int minimum, int maximum, int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= minimum && out <= maximum;
}

// What the command line names before the defaults and the environment fill in the rest.
struct GivenArguments {
  // Each field stays empty until its option appears; a repeated option keeps its last value,
  // because TakeOption assigns over the earlier one.
  std::optional<std::string> address;
  std::optional<std::string> database;
  std::optional<std::string> logDir;
  std::optional<std::string> adminPassword;
  std::optional<std::string> demoPassword;
  // Every argument not starting with "--", in command-line order, for TakePositional to share out.
  std::vector<std::string> positional;
};

// Takes one "--name value" pair; false for an unknown name or a value out of range.
bool TakeOption(const std::string& name, const std::string& value, GivenArguments& given,
                ServerOptions& options) {
  // One scratch value for all numeric options; a branch writes it to the settings only after
  // ParseInt has accepted it.
  int number = 0;
  if (name == "--address") {
    given.address = value;
  } else if (name == "--database") {
    given.database = value;
  } else if (name == "--log-dir") {
    given.logDir = value;
  } else if (name == "--admin-password") {
    given.adminPassword = value;
  } else if (name == "--demo-password") {
    given.demoPassword = value;
  } else if (name == "--trusted-peers") {
    options.core.trustedPeers = value;
  } else if (name == "--port" && ParseInt(value, 0, 65535, number)) {
    options.network.port = static_cast<uint16_t>(number);
  } else if (name == "--kdf-iterations" && ParseInt(value, 1, 10'000'000, number)) {
    options.core.seed.kdfIterations = number;
  } else if (name == "--workers" && ParseInt(value, 1, 1024, number)) {
    options.network.workers = number;
  } else if (name == "--io-timeout-ms" && ParseInt(value, 1, 3'600'000, number)) {
    options.network.ioTimeoutMs = number;
  } else if (name == "--reply-timeout-ms" && ParseInt(value, 1, 3'600'000, number)) {
    options.network.replyTimeoutMs = number;
  } else if (name == "--max-connections-per-peer" && ParseInt(value, 1, 1024, number)) {
    options.network.maxConnectionsPerPeer = static_cast<size_t>(number);
  } else if (name == "--sql-timeout-ms" && ParseInt(value, 1, 3'600'000, number)) {
    options.core.sqlLimits.timeLimitMs = number;
  } else {
    return false;
  }
  return true;
}

// ADDRESS and DATABASE from the positional arguments, where the options did not name them.
bool TakePositional(GivenArguments& given, std::string& error) {
  for (const std::string& value : given.positional) {
    if (!given.address) {
      given.address = value;
    } else if (!given.database) {
      given.database = value;
    } else {
      error = "too many arguments";
      return false;
    }
  }
  if (!given.address || !given.database) {
    error = "the address to bind and the database file are needed";
    return false;
  }
  return true;
}

// The seeded passwords: from the options, else the environment, else the demo defaults.
bool ChoosePasswords(const GivenArguments& given,
                     const std::function<const char*(const char*)>& getEnv, ServerOptions& options,
                     std::string& error) {
  // An unset variable and a variable set to the empty string are treated alike, so either falls
  // back to the default.
  const auto fromEnvironment = [&](const char* variable) -> std::optional<std::string> {
    const char* value = getEnv(variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  // Precedence is: the command line, then the environment, then the defaults below.
  const std::optional<std::string> adminPassword =
      given.adminPassword ? given.adminPassword : fromEnvironment(kAdminPasswordVariable);
  const std::optional<std::string> demoPassword =
      given.demoPassword ? given.demoPassword : fromEnvironment(kDemoPasswordVariable);
  const bool demo = options.core.seed.demo;
  // True only with the demo on and no admin password from either the option or the environment.
  options.usesDemoAdminPassword = demo && !adminPassword;
  // Without the demo nothing is built in: no password, no administrator until one is given.
  options.core.seed.adminPassword = adminPassword.value_or(demo ? kDemoAdminPassword : "");
  options.core.seed.demoPassword = demoPassword.value_or(kDemoUserPassword);
  // A login carries at most 8 bytes of password: a longer one could never be used.
  for (const std::string* password :
       {&options.core.seed.adminPassword, &options.core.seed.demoPassword}) {
    // The skip covers an empty password only with the demo off and no --admin-password at all. An
    // explicit --admin-password "" still fails, because given.adminPassword then holds a value.
    if (!demo && password->empty() && !given.adminPassword) continue;
    // The limit counts bytes, not characters: a UTF-8 password of three 3-byte characters is 9
    // bytes and is refused.
    if (password->empty() || password->size() > 8) {
      error = "passwords must have 1 to 8 bytes (the login request carries 8)";
      return false;
    }
  }
  return true;
}

}  // namespace

// Walks the arguments once, then fills the positionals, then chooses passwords, then sets the
// paths, then checks the trusted-peer list. It returns nullopt at the first failure, with `error`
// set.
std::optional<ServerOptions> ParseServerOptions(
    const std::vector<std::string>& args, const std::function<const char*(const char*)>& getEnv,
    std::string& error) {
  ServerOptions options;
  // Set before the loop so that a later --kdf-iterations can override it.
  options.core.seed.kdfIterations = kDefaultKdfIterations;
  GivenArguments given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns at once, without checking positionals or passwords, so "--help" alone succeeds.
    // Arguments before it have already been applied, and any after it are never read.
    if (arg == "--help" || arg == "-h") {
      options.showHelp = true;
      return options;
    }
    // This flag takes no value, so it must be handled before the step that consumes the next
    // argument. Because passwords are chosen only after the loop, its position on the line does
    // not matter.
    if (arg == "--no-demo") {
      options.core.seed.demo = false;
      continue;
    }
    // A prefix test: only arguments starting with "--" are options, so a single-dash word such as
    // "-v" is kept as a positional.
    if (arg.rfind("--", 0) != 0) {
      given.positional.push_back(arg);
      continue;
    }
    // An option given as the last argument has no value to take.
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    // The next argument is taken as it stands, even if it starts with "--": "--log-dir --port"
    // makes "--port" the log folder.
    const std::string& value = args[++i];
    if (!TakeOption(arg, value, given, options)) {
      error = "unknown option or bad value: " + arg + " " + value;
      return std::nullopt;
    }
  }
  if (!TakePositional(given, error) || !ChoosePasswords(given, getEnv, options, error))
    return std::nullopt;
  options.network.address = *given.address;
  options.core.databasePath = *given.database;
  // Without --log-dir, the log goes in the database file's folder. For example, "data/q.db" with
  // /srv as the working folder gives /srv/data.
  options.core.logFolder = given.logDir ? std::filesystem::path(*given.logDir)
                                        : std::filesystem::absolute(*given.database).parent_path();
  // Only checks that the list parses; what ServerOptions carries is still the text.
  if (!AddressList::Parse(options.core.trustedPeers)) {
    error = "malformed --trusted-peers list";
    return std::nullopt;
  }
  return options;
}

}  // namespace dbserver
