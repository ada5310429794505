// The serving-only options of the command line: --view-cache-mb and --no-demo.
#include <gtest/gtest.h>

#include "servers/materialserver/http/server_command_line.h"

namespace materialserver {
namespace {

// The accepted range is 1 to 1048576 megabytes: "largest" passes and one more is refused. Zero, a
// unit suffix, a sign, a missing value and a non-serving command are refused too.
TEST(ViewCacheOptionTest, TakesMegabytesForServingOnly) {
  const struct {
    const char* name;
    std::vector<std::string> words;
    // Holds the megabytes expected on the parsed line; nullopt marks a row the parser must refuse.
    std::optional<uint64_t> megabytes;  // nullopt: refused
  } rows[] = {
      {"default", {"127.0.0.1:0", "/srv"}, kDefaultViewCacheMb},
      {"given", {"--view-cache-mb", "64", "127.0.0.1:0", "/srv"}, 64},
      {"largest", {"--view-cache-mb", "1048576", "127.0.0.1:0", "/srv"}, 1048576},
      {"zero", {"--view-cache-mb", "0", "127.0.0.1:0", "/srv"}, std::nullopt},
      {"too large", {"--view-cache-mb", "1048577", "127.0.0.1:0", "/srv"}, std::nullopt},
      {"not a number", {"--view-cache-mb", "64MB", "127.0.0.1:0", "/srv"}, std::nullopt},
      {"negative", {"--view-cache-mb", "-1", "127.0.0.1:0", "/srv"}, std::nullopt},
      {"missing value", {"127.0.0.1:0", "/srv", "--view-cache-mb"}, std::nullopt},
      {"not serving", {"--view-cache-mb", "64", "list", "/srv", "teacher"}, std::nullopt},
  };
  for (const auto& row : rows) {
    // SCOPED_TRACE labels any failure inside the loop with the row's name.
    SCOPED_TRACE(row.name);
    std::string error;
    const std::optional<ServerCommandLine> line = ParseServerCommandLine(row.words, error);
    // Parsed or refused must match the row; the parser's error text is printed when it does not.
    ASSERT_EQ(line.has_value(), row.megabytes.has_value()) << error;
    if (line) {
      EXPECT_EQ(line->command, ServerCommand::kServe);
      // A value of kDefaultViewCacheMb in the "default" row confirms the option is optional.
      EXPECT_EQ(line->viewCacheMb, *row.megabytes);
    } else {
      // Every refusal must name the option, so the user sees which word was wrong.
      EXPECT_NE(error.find("--view-cache-mb"), std::string::npos) << error;
    }
  }
}

// --no-demo turns the demo off and may appear among the other words. It is refused next to
// --demo-password and with a command other than serving.
TEST(NoDemoOptionTest, ServingOnlyAndNotWithADemoPassword) {
  const struct {
    const char* name;
    std::vector<std::string> words;
    // {} in a row means the parser must refuse it, with an error naming --no-demo.
    std::optional<bool> demo;  // nullopt: refused
  } rows[] = {
      {"default", {"127.0.0.1:0", "/srv"}, true},
      {"given", {"127.0.0.1:0", "--no-demo", "/srv"}, false},
      {"with a password", {"--no-demo", "--demo-password", "x", "127.0.0.1:0", "/srv"}, {}},
      {"not serving", {"--no-demo", "list", "/srv", "teacher"}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    const std::optional<ServerCommandLine> line = ParseServerCommandLine(row.words, error);
    ASSERT_EQ(line.has_value(), row.demo.has_value()) << error;
    if (line) {
      EXPECT_EQ(line->demo, *row.demo);
    } else {
      EXPECT_NE(error.find("--no-demo"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace materialserver
