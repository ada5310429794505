// regsvr against a real component module (the COM layer's test module), a library without the
// entry points and files that are no module, with the registry store in a private folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "testing/temp_dir.h"
#include "tools/regsvr/regsvr_command.h"

namespace {

namespace fs = std::filesystem;
using platform::registry::Hive;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The test module's calculator class.
constexpr const char* kCalculatorKey = "CLSID\\{5E1A7C40-1F2B-4C3D-9E4F-5061728394B0}";

// Each test has its own home folder, with QELDA_HOME pointing at it, so registrations never
// outlive a test.
class RegsvrTest : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv homeEnv{"QELDA_HOME", home.Path().string()};

  // The vector converts to the span that RunRegsvr takes.
  static regsvr::RegsvrOutcome Run(std::vector<std::string> arguments) {
    return regsvr::RunRegsvr(arguments);
  }
  // Reads the default (unnamed) value of the calculator's InprocServer32 key. It is nullopt when
  // nothing is registered.
  static std::optional<std::string> RegisteredModule() {
    return platform::registry::ReadString(Hive::kClassesRoot,
                                          std::string(kCalculatorKey) + "\\InprocServer32", "");
  }
};

TEST_F(RegsvrTest, RegistersAndUnregistersAComponent) {
  const regsvr::RegsvrOutcome registered = Run({COM_TEST_MODULE_PATH});
  EXPECT_EQ(registered.exitCode, regsvr::kExitOk) << registered.message;
  EXPECT_EQ(registered.message,
            std::string("regsvr: DllRegisterServer in ") + COM_TEST_MODULE_PATH + " succeeded");
  // The stored path is exactly the absolute path that was passed in.
  EXPECT_EQ(RegisteredModule(), COM_TEST_MODULE_PATH);
  EXPECT_EQ(platform::registry::ReadString(Hive::kClassesRoot, "QeldaTest.Calculator\\CLSID", ""),
            "{5E1A7C40-1F2B-4C3D-9E4F-5061728394B0}");

  const regsvr::RegsvrOutcome unregistered = Run({"-u", COM_TEST_MODULE_PATH});
  EXPECT_EQ(unregistered.exitCode, regsvr::kExitOk) << unregistered.message;
  // Unregistering removes both the class key and its ProgID key.
  EXPECT_FALSE(platform::registry::KeyExists(Hive::kClassesRoot, kCalculatorKey));
  EXPECT_FALSE(platform::registry::KeyExists(Hive::kClassesRoot, "QeldaTest.Calculator"));
}

// A bare file name means the file in the current folder, and the registry gets its full path
// (not a name the loader would look up along the library search path).
TEST_F(RegsvrTest, RelativeNameIsRegisteredWithItsFullPath) {
  // The copy lives only in home, so the name can resolve only through the current folder.
  const fs::path module = home / "copy_of_module.so";
  fs::copy_file(COM_TEST_MODULE_PATH, module);
  const fs::path before = fs::current_path();
  // The current folder is changed just around the run and restored before the checks.
  fs::current_path(home.Path());
  const regsvr::RegsvrOutcome outcome = Run({"copy_of_module.so"});
  fs::current_path(before);
  EXPECT_EQ(outcome.exitCode, regsvr::kExitOk) << outcome.message;
  EXPECT_EQ(RegisteredModule(), module.string());
}

TEST_F(RegsvrTest, FailuresSayWhatWentWrongAndChangeNothing) {
  testing_support::WriteFileBytes(home / "notes.so", "not an ELF file");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  } rows[] = {
      {"missing file",
       {"/nonexistent/libnone.so"},
       regsvr::kExitFailed,
       "regsvr: /nonexistent/libnone.so: no such file"},
      {"a folder",
       {home.Path().string()},
       regsvr::kExitFailed,
       "regsvr: " + home.Path().string() + ": no such file"},
      {"not loadable",
       {(home / "notes.so").string()},
       regsvr::kExitFailed,
       "regsvr: " + (home / "notes.so").string() + " could not be loaded: "},
      {"library without entry point",
       {NOT_A_COMPONENT_PATH},
       regsvr::kExitFailed,
       std::string("regsvr: ") + NOT_A_COMPONENT_PATH +
           " is not a component: it has no DllRegisterServer"},
      {"unregister without entry point",
       {"-u", NOT_A_COMPONENT_PATH},
       regsvr::kExitFailed,
       std::string("regsvr: ") + NOT_A_COMPONENT_PATH +
           " is not a component: it has no DllUnregisterServer"},
      {"no module", {}, regsvr::kExitUsage, "regsvr: no module named\nusage:"},
      {"only -u", {"-u"}, regsvr::kExitUsage, "regsvr: no module named\nusage:"},
      {"two modules",
       {COM_TEST_MODULE_PATH, COM_TEST_MODULE_PATH},
       regsvr::kExitUsage,
       "regsvr: one module at a time\nusage:"},
      {"unknown option",
       {"-x", COM_TEST_MODULE_PATH},
       regsvr::kExitUsage,
       "regsvr: unknown option -x\nusage:"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const regsvr::RegsvrOutcome outcome = Run(row.arguments);
    EXPECT_EQ(outcome.exitCode, row.exitCode);
    // Only a prefix is compared: the loader's own message after "could not be loaded: " varies,
    // and usage rows stop at "usage:".
    EXPECT_EQ(outcome.message.substr(0, row.message.size()), row.message) << outcome.message;
    // After every row, including the usage errors, nothing has been registered.
    EXPECT_FALSE(RegisteredModule().has_value());
  }
}

TEST_F(RegsvrTest, FailedRegistrationIsReportedWithItsResult) {
  // A store that cannot be written: its folder is a file.
  const ScopedEnv blocked("QELDA_HOME", (home / "blocker").string());
  testing_support::WriteFileBytes(home / "blocker", "x");
  const regsvr::RegsvrOutcome outcome = Run({COM_TEST_MODULE_PATH});
  EXPECT_EQ(outcome.exitCode, regsvr::kExitFailed);
  // The streamed text is printed only when the check fails, naming the expected code.
  EXPECT_EQ(outcome.message, std::string("regsvr: DllRegisterServer in ") + COM_TEST_MODULE_PATH +
                                 " failed with 0x80040201")
      << "SELFREG_E_CLASS";
}

// The program itself: its exit status, and the message on the right stream.
TEST_F(RegsvrTest, ProgramExitStatusAndStreams) {
  // popen captures only the shell's standard output. An abnormal end of the child is reported as
  // status -1.
  const auto run = [](const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) output += chunk.data();
    const int status = pclose(pipe);
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  };
  const std::string program = REGSVR_PROGRAM;
  // Standard error is discarded, so only standard output reaches the pipe.
  const auto [okStatus, okOutput] = run(program + " " + COM_TEST_MODULE_PATH + " 2>/dev/null");
  EXPECT_EQ(okStatus, 0);
  EXPECT_NE(okOutput.find("succeeded"), std::string::npos) << okOutput;

  // The order of redirections matters: 2>&1 first points standard error at the pipe, then standard
  // output goes to /dev/null. The capture therefore holds only what went to standard error.
  const auto [failStatus, failOutput] = run(program + " /nonexistent.so 2>&1 >/dev/null");
  EXPECT_EQ(failStatus, 1);
  EXPECT_EQ(failOutput, "regsvr: /nonexistent.so: no such file\n");

  // With no module the program prints the usage on standard error and exits with 2.
  const auto [usageStatus, usageOutput] = run(program + " 2>&1 >/dev/null");
  EXPECT_EQ(usageStatus, 2);
  EXPECT_NE(usageOutput.find("usage: regsvr [-u] MODULE"), std::string::npos) << usageOutput;
}

}  // namespace
