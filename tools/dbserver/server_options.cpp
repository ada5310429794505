// Command-line parsing for qelda_dbserver.
#include "tools/dbserver/server_options.h"

#include <charconv>

#include "tools/dbserver/password_hash.h"

namespace dbserver {

// The defaults quoted in this text are only text. Among them, the parser itself sets only
// kdfIterations, from kDefaultKdfIterations; the others come from ServerOptions.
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

// The whole text must be consumed, so "12x" and " 12" fail. A value out of int range or out of
// [minimum, maximum] fails too. Example: "--port 70000" fails here and falls through to the
// unknown-option error.
bool ParseInt(const std::string& text, int minimum, int maximum, int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= minimum && out <= maximum;
}

}  // namespace

std::optional<ServerOptions> ParseServerOptions(
    const std::vector<std::string>& args, const std::function<const char*(const char*)>& getEnv,
    std::string& error) {
  ServerOptions options;
  options.core.seed.kdfIterations = kDefaultKdfIterations;
  std::optional<std::string> address;
  std::optional<std::string> database;
  std::optional<std::string> logDir;
  std::optional<std::string> adminPassword;
  std::optional<std::string> demoPassword;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help returns at once, ignoring every later argument and skipping all checks below.
    if (arg == "--help" || arg == "-h") {
      options.showHelp = true;
      return options;
    }
    // Any argument not starting with "--" is positional, including single-dash ones such as "-x".
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    // Every "--" option except help takes the next argument as its value, even when that argument
    // itself starts with "--".
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    int number = 0;
    if (arg == "--address") {
      address = value;
    } else if (arg == "--database") {
      database = value;
    } else if (arg == "--log-dir") {
      logDir = value;
    } else if (arg == "--admin-password") {
      adminPassword = value;
    } else if (arg == "--demo-password") {
      demoPassword = value;
    } else if (arg == "--trusted-peers") {
      options.core.trustedPeers = value;
    } else if (arg == "--port" && ParseInt(value, 0, 65535, number)) {
      options.network.port = static_cast<uint16_t>(number);
    } else if (arg == "--kdf-iterations" && ParseInt(value, 1, 10'000'000, number)) {
      options.core.seed.kdfIterations = number;
    } else if (arg == "--workers" && ParseInt(value, 1, 1024, number)) {
      options.network.workers = number;
    } else if (arg == "--io-timeout-ms" && ParseInt(value, 1, 3'600'000, number)) {
      options.network.ioTimeoutMs = number;
    } else if (arg == "--reply-timeout-ms" && ParseInt(value, 1, 3'600'000, number)) {
      options.network.replyTimeoutMs = number;
    } else if (arg == "--max-connections-per-peer" && ParseInt(value, 1, 1024, number)) {
      options.network.maxConnectionsPerPeer = static_cast<size_t>(number);
    } else if (arg == "--sql-timeout-ms" && ParseInt(value, 1, 3'600'000, number)) {
      options.core.sqlLimits.timeLimitMs = number;
    } else {
      error = "unknown option or bad value: " + arg + " " + value;
      return std::nullopt;
    }
  }
  for (const std::string& value : positional) {  // ADDRESS DATABASE, where not given as options
    if (!address) {
      address = value;
    } else if (!database) {
      database = value;
    } else {
      error = "too many arguments";
      return std::nullopt;
    }
  }
  if (!address || !database) {
    error = "the address to bind and the database file are needed";
    return std::nullopt;
  }
  options.network.address = *address;
  options.core.databasePath = *database;
  // Without --log-dir, the log goes to the database's folder, made absolute against the current
  // directory. Example: "data/lib.db" run in /srv gives /srv/data.
  options.core.logFolder =
      logDir ? std::filesystem::path(*logDir) : std::filesystem::absolute(*database).parent_path();

  // The command line beats the environment, and an empty variable counts as unset.
  if (!adminPassword) {
    if (const char* env = getEnv(kAdminPasswordVariable); env != nullptr && *env != '\0')
      adminPassword = env;
  }
  if (!demoPassword) {
    if (const char* env = getEnv(kDemoPasswordVariable); env != nullptr && *env != '\0')
      demoPassword = env;
  }
  // This is true only when neither the option nor the environment supplied an admin password.
  options.usesDemoAdminPassword = !adminPassword;
  options.core.seed.adminPassword = adminPassword.value_or(kDemoAdminPassword);
  options.core.seed.demoPassword = demoPassword.value_or(kDemoUserPassword);
  // A login carries at most 8 bytes of password: a longer one could never be used.
  for (const std::string* password :
       {&options.core.seed.adminPassword, &options.core.seed.demoPassword}) {
    // The check runs after the defaults are applied, so the defaults must pass it too; "admin123"
    // is exactly 8 bytes.
    if (password->empty() || password->size() > 8) {
      error = "passwords must have 1 to 8 bytes (the login request carries 8)";
      return std::nullopt;
    }
  }
  // The list is only validated here, whether it came from --trusted-peers or is the value
  // ServerOptions already held; the parsed result is discarded.
  if (!AddressList::Parse(options.core.trustedPeers)) {
    error = "malformed --trusted-peers list";
    return std::nullopt;
  }
  return options;
}

}  // namespace dbserver
