// The command line of qelda_dbserver: both spellings of the address and database, the settings it
// passes on, where passwords come from, and each mistake it refuses.
#include "servers/dbserver/server_options.h"

#include <gtest/gtest.h>

#include <map>

namespace dbserver::testing {
namespace {

// Parse feeds the parser a fake environment drawn from `m_env`, so tests can set variables without
// touching the process's own.
class OptionsTest : public ::testing::Test {
 protected:
  std::optional<ServerOptions> Parse(const std::vector<std::string>& args) {
    // Cleared first, so a message left by an earlier Parse cannot satisfy a later check.
    m_error.clear();
    return ParseServerOptions(
        args,
        [this](const char* name) -> const char* {
          // A missing name gives nullptr, like an unset variable. A name mapped to "" is set but
          // empty.
          const auto found = m_env.find(name);
          return found == m_env.end() ? nullptr : found->second.c_str();
        },
        m_error);
  }

  std::map<std::string, std::string> m_env;
  std::string m_error;
};

TEST_F(OptionsTest, PositionalAndNamedFormsGiveTheSameServer) {
  // The third form mixes a named address with a positional database.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"127.0.0.5", "/srv/q/library.db"},
        std::vector<std::string>{"--database", "/srv/q/library.db", "--address", "127.0.0.5"},
        std::vector<std::string>{"--address", "127.0.0.5", "/srv/q/library.db"}}) {
    SCOPED_TRACE(args.front());
    const std::optional<ServerOptions> options = Parse(args);
    ASSERT_TRUE(options) << m_error;
    EXPECT_EQ(options->network.address, "127.0.0.5");
    EXPECT_EQ(options->core.databasePath, "/srv/q/library.db");
    // The log folder defaults to the database's directory: "/srv/q/library.db" gives "/srv/q".
    EXPECT_EQ(options->core.logFolder, "/srv/q") << "beside the database by default";
    EXPECT_EQ(options->network.port, 6718);
    // With no option and no variable, the admin password is the demo one, and the flag that warns
    // of it is set.
    EXPECT_EQ(options->core.seed.adminPassword, kDemoAdminPassword);
    EXPECT_TRUE(options->usesDemoAdminPassword);
  }
}

TEST_F(OptionsTest, SettingsReachTheServer) {
  // Every setting is given once and must arrive unchanged. A port of 0 is accepted.
  const std::optional<ServerOptions> options = Parse({"127.0.0.1",
                                                      "db",
                                                      "--port",
                                                      "0",
                                                      "--log-dir",
                                                      "/var/log/q",
                                                      "--workers",
                                                      "3",
                                                      "--io-timeout-ms",
                                                      "250",
                                                      "--reply-timeout-ms",
                                                      "900",
                                                      "--max-connections-per-peer",
                                                      "5",
                                                      "--sql-timeout-ms",
                                                      "70",
                                                      "--kdf-iterations",
                                                      "9",
                                                      "--trusted-peers",
                                                      "10.0.0.0/8"});
  ASSERT_TRUE(options) << m_error;
  EXPECT_EQ(options->network.port, 0);
  EXPECT_EQ(options->core.logFolder, "/var/log/q");
  EXPECT_EQ(options->network.workers, 3);
  EXPECT_EQ(options->network.ioTimeoutMs, 250);
  EXPECT_EQ(options->network.replyTimeoutMs, 900);
  EXPECT_EQ(options->network.maxConnectionsPerPeer, 5u);
  EXPECT_EQ(options->core.sqlLimits.timeLimitMs, 70);
  EXPECT_EQ(options->core.seed.kdfIterations, 9);
  EXPECT_EQ(options->core.trustedPeers, "10.0.0.0/8");
  EXPECT_FALSE(options->showHelp);
  // --help is accepted beside an address alone, and on its own it needs neither address nor
  // database.
  ASSERT_TRUE(Parse({"127.0.0.1", "--help"}));
  EXPECT_TRUE(Parse({"--help"})->showHelp);
}

TEST_F(OptionsTest, PasswordsComeFromTheOptionThenTheEnvironment) {
  m_env[kAdminPasswordVariable] = "fromenv";
  // An empty variable counts as unset, so the built-in demo password stays.
  m_env[kDemoPasswordVariable] = "";  // set but empty: the default
  std::optional<ServerOptions> options = Parse({"127.0.0.1", "db"});
  ASSERT_TRUE(options) << m_error;
  EXPECT_EQ(options->core.seed.adminPassword, "fromenv");
  EXPECT_FALSE(options->usesDemoAdminPassword);
  EXPECT_EQ(options->core.seed.demoPassword, kDemoUserPassword);
  // The options win over the admin variable, which is still set from above.
  options = Parse({"127.0.0.1", "db", "--admin-password", "given", "--demo-password", "12345678"});
  ASSERT_TRUE(options) << m_error;
  EXPECT_EQ(options->core.seed.adminPassword, "given");
  EXPECT_EQ(options->core.seed.demoPassword, "12345678");
}

TEST_F(OptionsTest, WithoutTheDemoNoPasswordIsBuiltIn) {
  // --no-demo is accepted before the positionals as well as after them.
  std::optional<ServerOptions> options = Parse({"--no-demo", "127.0.0.1", "db"});
  ASSERT_TRUE(options) << m_error;
  EXPECT_FALSE(options->core.seed.demo);
  // Without the demo there is no built-in admin password, so it stays empty unless the option or
  // the variable gives one.
  EXPECT_EQ(options->core.seed.adminPassword, "");
  EXPECT_FALSE(options->usesDemoAdminPassword) << "no demo-password warning";
  m_env[kAdminPasswordVariable] = "fromenv";
  options = Parse({"127.0.0.1", "db", "--no-demo"});
  ASSERT_TRUE(options) << m_error;
  EXPECT_EQ(options->core.seed.adminPassword, "fromenv");
  EXPECT_TRUE(Parse({"127.0.0.1", "db"})->core.seed.demo);
  // An empty password given outright is refused, even where an empty one would otherwise be
  // allowed.
  EXPECT_FALSE(Parse({"--no-demo", "127.0.0.1", "db", "--admin-password", ""}));
  EXPECT_EQ(m_error, "passwords must have 1 to 8 bytes (the login request carries 8)");
}

// Each row must fail with exactly its message. 65536 is one past the largest port, "4x" has
// trailing characters, and /33 is longer than an address's 32 bits.
TEST_F(OptionsTest, MistakesAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } rows[] = {
      {"no database", {"127.0.0.1"}, "the address to bind and the database file are needed"},
      {"nothing", {}, "the address to bind and the database file are needed"},
      {"three positionals", {"127.0.0.1", "db", "extra"}, "too many arguments"},
      {"option without value", {"127.0.0.1", "db", "--port"}, "--port needs a value"},
      {"port out of range",
       {"127.0.0.1", "db", "--port", "65536"},
       "unknown option or bad value: --port 65536"},
      {"not a number",
       {"127.0.0.1", "db", "--workers", "4x"},
       "unknown option or bad value: --workers 4x"},
      {"no workers",
       {"127.0.0.1", "db", "--workers", "0"},
       "unknown option or bad value: --workers 0"},
      {"no connections per peer",
       {"127.0.0.1", "db", "--max-connections-per-peer", "0"},
       "unknown option or bad value: --max-connections-per-peer 0"},
      {"unknown option",
       {"127.0.0.1", "db", "--verbose", "1"},
       "unknown option or bad value: --verbose 1"},
      {"password of 9 bytes",
       {"127.0.0.1", "db", "--admin-password", "123456789"},
       "passwords must have 1 to 8 bytes (the login request carries 8)"},
      {"empty demo password",
       {"127.0.0.1", "db", "--demo-password", ""},
       "passwords must have 1 to 8 bytes (the login request carries 8)"},
      {"malformed trusted peers",
       {"127.0.0.1", "db", "--trusted-peers", "10.0.0.0/33"},
       "malformed --trusted-peers list"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty optional is the parser's refusal.
    EXPECT_FALSE(Parse(row.args));
    EXPECT_EQ(m_error, row.error);
  }
}

}  // namespace
}  // namespace dbserver::testing
