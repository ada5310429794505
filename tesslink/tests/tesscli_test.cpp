// tesscli: its command line, messages and tables, and whole commands against a scripted server.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tesslink/cli/cli_options.h"
#include "tesslink/cli/commands.h"
#include "tesslink/cli/server_messages.h"
#include "tesslink/cli/text_table.h"
#include "tesslink/tesslink.h"
#include "tesslink/tests/scripted_server.h"
#include "testing/temp_dir.h"

namespace tesscli {
namespace {

using tesslink::test::Le32;
using tesslink::test::ReadLe32;
using tesslink::test::ScriptedServer;

// The lambda captures the map by value, so it stays usable after the temporary map passed in is
// gone. A name not in the map reads as unset, which lets each test fix the environment without
// touching the process's own.
Environment FakeEnvironment(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(TesscliOptions, ParsesOptionsAnywhereAndTakesDefaultsFromTheEnvironment) {
  const ParsedCommandLine parsed = ParseCommandLine(
      {"sql", "--fields=0,,3", "-s", "10.0.0.9", "SELECT * FROM t", "--limit", "5"},
      FakeEnvironment({{"TESSCLI_USER", "ann"}, {"TESSCLI_SERVER", "10.0.0.1"}}));
  ASSERT_TRUE(parsed.options) << parsed.error;
  const CliOptions& options = *parsed.options;
  EXPECT_EQ(options.command, "sql");
  EXPECT_EQ(options.arguments, std::vector<std::string>{"SELECT * FROM t"});
  EXPECT_EQ(options.server, "10.0.0.9");
  EXPECT_EQ(options.user, "ann");
  EXPECT_EQ(options.fields, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(options.limit, 5);
  EXPECT_FALSE(options.password);

  const ParsedCommandLine defaults = ParseCommandLine({"libs"}, FakeEnvironment({}));
  ASSERT_TRUE(defaults.options);
  // With neither an option nor an environment value, the server falls back to 127.0.0.1.
  EXPECT_EQ(defaults.options->server, "127.0.0.1");
  // After "--" everything is an argument, even what looks like an option.
  const ParsedCommandLine dashed = ParseCommandLine({"--", "sql", "-1"}, FakeEnvironment({}));
  ASSERT_TRUE(dashed.options);
  // The first word after -- is still taken as the command. Only the later -1 becomes an argument,
  // instead of being read as an option.
  EXPECT_EQ(dashed.options->arguments, std::vector<std::string>{"-1"});
}

TEST(TesscliOptions, RefusesWhatItCannotUse) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } rows[] = {
      {{}, "no command given (see --help)"},
      {{"libs", "--server", "db.school"}, "--server needs a dotted IPv4 address"},
      {{"libs", "--server"}, "--server needs a dotted IPv4 address"},
      {{"sql", "x", "--fields", "a,b"},
       "--fields needs field numbers separated by commas, such as 0,2,3"},
      {{"sql", "x", "--from", "-2"}, "--from needs a number of 0 or more"},
      {{"libs", "--verbose"}, "unknown option --verbose"},
  };
  // Every row yields no options and exactly the listed message. A missing value (--server at the
  // end) and a malformed one therefore produce the same text.
  for (const auto& row : rows) {
    const ParsedCommandLine parsed = ParseCommandLine(row.arguments, FakeEnvironment({}));
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, row.error);
  }
  // --help alone is accepted without a command; the result is dereferenced directly because it
  // must still carry options.
  EXPECT_TRUE(ParseCommandLine({"--help"}, FakeEnvironment({})).options->help);
}

TEST(TesscliMessages, KnowsServerAndTransportCodesInBothLanguages) {
  EXPECT_EQ(MessageForCode(-5005, Language::kChinese), "用户密码错误,请注意大小写,重新输入密码");
  EXPECT_EQ(MessageForCode(-5005, Language::kEnglish),
            "wrong password (passwords are case-sensitive)");
  EXPECT_EQ(MessageForCode(-12, Language::kEnglish), "the server could not be reached");
  EXPECT_EQ(MessageForCode(-15, Language::kChinese), "服务器没有返回可用的应答");
  EXPECT_EQ(MessageForCode(-4242, Language::kEnglish), "error code -4242");
  // Each code from -5018 to -5000 has a message of its own, rather than the generic text that
  // -4242 gets above.
  for (int32_t code = -5018; code <= -5000; ++code) {
    EXPECT_NE(MessageForCode(code, Language::kEnglish), "error code " + std::to_string(code));
  }
  // LC_ALL is cleared for the scope of the test so it cannot take precedence over the LC_MESSAGES
  // value set next.
  testing_support::ScopedEnv all("LC_ALL", std::nullopt);
  testing_support::ScopedEnv messages("LC_MESSAGES", "zh_TW.UTF-8");
  EXPECT_EQ(LanguageFromEnvironment(), Language::kChinese);
}

TEST(TesscliTable, PadsColumnsByTheirDisplayWidth) {
  EXPECT_EQ(DisplayWidth("abc"), 3u);
  EXPECT_EQ(DisplayWidth("提示"), 4u);
  // Columns are padded by display width, not bytes. The Name column is 4 wide, and No is 2 wide
  // from No and 22. So 1 is followed by three spaces: one of padding plus the two-space gap. The
  // last column gets no trailing padding.
  EXPECT_EQ(FormatTable({"No", "Name"}, {{"1", "提示"}, {"22", "ab"}}),
            "No  Name\n"
            "--  ----\n"
            "1   提示\n"
            "22  ab\n");
}

// Runs tesscli against the scripted server, with the replies given in order.
struct CliRun {
  int exit;
  std::string out;
  std::string err;
};

// The server, user and client address are appended after the caller's arguments, which works
// because options may come anywhere. The password callback returns the given value; passing
// nullopt makes it return none.
CliRun RunCli(const ScriptedServer& server, std::vector<std::string> arguments,
              std::optional<std::string> password = "pw123") {
  arguments.insert(arguments.end(),
                   {"--server", server.Address(), "--user", "ann", "--client-ip", "10.2.3.4"});
  const ParsedCommandLine parsed = ParseCommandLine(arguments, FakeEnvironment({}));
  EXPECT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  const CommandContext context{*parsed.options, [password] { return password; }, out, err,
                               Language::kEnglish};
  const int exit = RunCommand(context);
  return {exit, out.str(), err.str()};
}

// A bulk reply is the record count, the total data size, one offset-and-length pair per value into
// the shared data block, and then the values back to back. For the records queued below, the pairs
// are (0,1), (1,4), (5,2), (7,2) and the data size is 9.
std::string BulkReply(const std::vector<std::vector<std::string>>& records) {
  std::string entries, data;
  for (const auto& record : records) {
    for (const std::string& value : record) {
      entries += Le32(static_cast<int32_t>(data.size())) + Le32(static_cast<int32_t>(value.size()));
      data += value;
    }
  }
  return Le32(static_cast<int32_t>(records.size())) + Le32(static_cast<int32_t>(data.size())) +
         entries + data;
}

TEST(TesscliCommands, SqlLogsInFindsTheFieldsPrintsTheRecordsAndCleansUp) {
  ScriptedServer server;
  // Each request of the command arrives on its own connection, so these replies are consumed one
  // per request in this order.
  server.QueueReplyBodies({
      Le32(9),                                // login: link 9
      Le32(2) + Le32(5) + Le32(2) + Le32(6),  // the query: handle 5, 2 records, tag 6
      Le32(0) + Le32(0), Le32(0) + Le32(0),   // fields 0 and 1 exist
      Le32(-5013),                            // field 2 does not
      BulkReply({{"1", "\xCC\xE1\xCA\xBE"}, {"22", "ok"}}),
      Le32(0),  // close the query
      Le32(0),  // log out
  });
  const CliRun run = RunCli(server, {"sql", "SELECT id, title FROM items"});
  EXPECT_EQ(run.exit, kExitDone) << run.err;
  EXPECT_EQ(run.out,
            "field 0  field 1\n"
            "-------  -------\n"
            "1        提示\n"
            "22       ok\n"
            "2 of 2 records\n");
  const std::vector<std::string> requests = server.Requests();
  std::vector<int32_t> codes;
  for (const std::string& request : requests) codes.push_back(ReadLe32(request, 0));
  // Eight requests match the eight queued replies. The three field probes and the bulk read carry
  // the same code, which shows that probing stops at the first refused field.
  EXPECT_EQ(codes, (std::vector<int32_t>{29, 31, 64, 64, 64, 64, 37, 30}));
  // After the 12-byte request header, the login body holds the user in 16 bytes, the password in 8
  // and the client address in 16, each NUL-padded: 16 + 8 + 16 = 40.
  EXPECT_EQ(requests[0].substr(12, 40), std::string("ann\0\0\0\0\0\0\0\0\0\0\0\0\0pw123\0\0\0"
                                                    "10.2.3.4\0\0\0\0\0\0\0\0",
                                                    40));
  // The third word of the last request's header carries the link 9 that the login reply returned.
  EXPECT_EQ(ReadLe32(requests[7], 8), 9);  // the logout names the login
  EXPECT_EQ(run.out.find("pw123"), std::string::npos);
  EXPECT_EQ(run.err.find("pw123"), std::string::npos);
}

TEST(TesscliCommands, RefusedLoginShowsTheServersMessageAndSendsNothingMore) {
  ScriptedServer server;
  server.QueueReplyBodies({Le32(-5011)});
  const CliRun run = RunCli(server, {"sql", "SELECT 1"});
  // The refused login is reported with the step, the server's message and the code in parentheses.
  // No further connection follows it, not even a logout.
  EXPECT_EQ(run.exit, kExitFailed);
  EXPECT_EQ(run.err,
            "tesscli: login as ann: this address may not log in to the account; contact the site "
            "administrator (-5011)\n");
  EXPECT_EQ(server.ConnectionCount(), 1u);

  // Without a password the command ends as a usage error before connecting, so the count stays at
  // 1.
  const CliRun noPassword = RunCli(server, {"sql", "SELECT 1"}, std::nullopt);
  EXPECT_EQ(noPassword.exit, kExitUsage);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(TesscliCommands, UserShowsTheAccountWithoutItsPasswords) {
  ScriptedServer server;
  UserInfo user{};
  user.UserID = 23;
  std::strcpy(user.UserName, "ann");
  std::memcpy(user.Password, "secret12", 8);
  std::memcpy(user.SuperPsw, "hidden99", 8);
  std::strcpy(user.UserIp, "10.0.0.0-10.0.0.255");
  UserRightInfo right{};
  std::strcpy(right.name, "items");
  // Three replies: result 0 followed by the whole UserInfo, a rights count of 1, then result 0
  // followed by the right record. The password fields hold text that must not appear in the
  // output.
  server.QueueReplyBodies({Le32(0) + std::string(reinterpret_cast<char*>(&user), sizeof user),
                           Le32(1),
                           Le32(0) + std::string(reinterpret_cast<char*>(&right), sizeof right)});
  const CliRun run = RunCli(server, {"user", "ann"});
  EXPECT_EQ(run.exit, kExitDone) << run.err;
  EXPECT_NE(run.out.find("UserIp         10.0.0.0-10.0.0.255\n"), std::string::npos) << run.out;
  // The single right is listed with its index 0 and its name.
  EXPECT_NE(run.out.find("0   items\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("secret"), std::string::npos);
  EXPECT_EQ(run.out.find("hidden"), std::string::npos);
}

TEST(TesscliCommands, UnreachableServerIsNamedAsSuch) {
  ScriptedServer server;
  CliOptions options;
  // A random loopback address is used instead of the scripted server's, so the connection fails.
  // The error names the step, counting the libraries, together with transport code -12.
  options.server = tesslink::test::RandomLoopbackAddress();
  options.command = "libs";
  std::ostringstream out, err;
  const int exit = RunCommand({options, [] { return std::nullopt; }, out, err, Language::kEnglish});
  EXPECT_EQ(exit, kExitFailed);
  EXPECT_EQ(err.str(), "tesscli: counting the libraries: the server could not be reached (-12)\n");
}

}  // namespace
}  // namespace tesscli
