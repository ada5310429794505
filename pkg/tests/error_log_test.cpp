// The diagnostic log and the error state as callers see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "pkg/pkg.h"
#include "pkg/tests/package_fixture.h"
#include "pkg/tests/pkg_test_support.h"

namespace pkg_test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The log is turned off, on and off again, with one missing package opened in each phase, and only
// the path opened while it was on may show up in the file. The last check ties the file's name to
// this test program's name plus ".dbg".
TEST(ErrorLog, LinesGoToTheProgramPathPlusDbgOnlyWhileTheLogIsOn) {
  const TempDir temp;
  const fs::path missing = temp / "missing-while-off.pkg";
  EXPECT_EQ(PKG_SetLogLevel(0), 0);
  EXPECT_EQ(PKG_UnPack(missing.c_str(), temp.Path().c_str(), 1), 0);
  // Opening a package that does not exist sets error code 2 whether or not the log is on.
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  // Nothing may have been logged yet, so a log file that does not exist counts as empty text.
  const std::string before = fs::exists(LogPath()) ? ReadFileBytes(LogPath()) : "";
  EXPECT_THAT(before, Not(HasSubstr(missing.string())));

  EXPECT_EQ(PKG_SetLogLevel(7), 7);  // any non-zero level logs everything
  const fs::path logged = temp / "missing-while-on.pkg";
  EXPECT_EQ(PKG_UnPack(logged.c_str(), temp.Path().c_str(), 1), 0);
  // Setting the level back to 0 here makes the third open prove that logging stops, and it leaves
  // later tests with the log off.
  EXPECT_EQ(PKG_SetLogLevel(0), 0);
  const fs::path after = temp / "missing-after-off.pkg";
  EXPECT_EQ(PKG_UnPack(after.c_str(), temp.Path().c_str(), 1), 0);
  const std::string text = ReadFileBytes(LogPath());
  // Each line is the function name, a colon, the message and the path in parentheses, and it ends
  // in CR LF.
  EXPECT_THAT(text, HasSubstr("PKG_UnPack:Open File Error!(" + logged.string() + ")\r\n"));
  EXPECT_THAT(text, Not(HasSubstr(after.string())));
  EXPECT_EQ(LogPath().filename(), "pkg_test.dbg");
}

TEST(ErrorLog, EveryFormatShapeReachesTheLog) {
  const TempDir temp;
  const LogWatch log;
  std::string version = BuildPackage12({});
  // Overwriting the two i32 values at offsets 12 and 16 of a valid package gives a version the
  // reader refuses. The log prints the two values joined by a dot, so 3 and -4 appear as "3.-4"
  // with the minus sign kept.
  PutI32(version, 12, 3);
  PutI32(version, 16, -4);
  WriteFileBytes(temp / "v.pkg", version);
  EXPECT_EQ(PKG_UnPack((temp / "v.pkg").c_str(), temp.Path().c_str(), 1), 0);
  EXPECT_EQ(PKG_UnPackFile((temp / "v.pkg").c_str(), "x", temp.Path().c_str()), 0);
  // Null arguments log "No This File!" with no parenthesised path after it.
  EXPECT_EQ(PKG_UnPack(nullptr, nullptr, 1), 0);
  EXPECT_EQ(PKG_UnPackFile(nullptr, nullptr, nullptr), 0);
  // The folder "none" does not exist, so the package file cannot be created and the call returns
  // null.
  EXPECT_EQ(PKG_BuildPack((temp / "none/x.pkg").c_str()), nullptr);
  EXPECT_EQ(PKG_ClosePack(nullptr, 0), 0);
  EXPECT_EQ(PKG_BatPack((temp / "no-list.txt").c_str(), 0), 0);
  const std::string text = log.NewText();
  EXPECT_THAT(text, HasSubstr("PKG_UnPack:Not Support This Version!(3.-4)\r\n"));
  EXPECT_THAT(text, HasSubstr("PKG_UnPackFile:Not Support This Version!(3.-4)\r\n"));
  EXPECT_THAT(text, HasSubstr("PKG_UnPack:No This File!\r\n"));
  EXPECT_THAT(text, HasSubstr("PKG_UnPackFile:No This File!\r\n"));
  EXPECT_THAT(text, HasSubstr("PKG_BuildPack:Open File Error!(" + (temp / "none/x.pkg").string() +
                              ")\r\n"));
  EXPECT_THAT(text, HasSubstr("PKG_ClosePack:Handle is Null!\r\n"));
  EXPECT_THAT(text,
              HasSubstr("PKG_BatPack:No This File!(" + (temp / "no-list.txt").string() + ")\r\n"));
}

// The path is over 2100 bytes long, so adding it would push the line past 2048 bytes. The path is
// then left out whole rather than cut short, and the line's CR LF is dropped with it.
TEST(ErrorLog, ALineThatWouldReach2048BytesStopsBeforeThePiece) {
  const TempDir temp;
  const std::string longPath = (temp / std::string(2100, 'L')).string() + "-long.pkg";
  const LogWatch log;
  EXPECT_EQ(PKG_UnPack(longPath.c_str(), temp.Path().c_str(), 1), 0);
  // Cutting the log line does not change the error state, which is still 2.
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  const std::string text = log.NewText();
  EXPECT_THAT(text, Not(HasSubstr("-long.pkg")));
  // The cut line has no line break: whatever follows it starts right after the "(".
  const size_t cut = text.find("PKG_UnPack:Open File Error!(");
  ASSERT_NE(cut, std::string::npos);
  // 28 is the length of "PKG_UnPack:Open File Error!(", so rest starts just after the "(".
  const std::string rest = text.substr(cut + 28);
  EXPECT_TRUE(rest.empty() || rest[0] != '\r') << rest.substr(0, 40);
}

// The unpacker streams members from the package file: an address space too small to hold the
// package still unpacks it.
TEST(ErrorState, AnAddressLimitBelowThePackageSizeStillUnpacksIt) {
#if defined(__SANITIZE_ADDRESS__)
  // GCC marks the address sanitizer with __SANITIZE_ADDRESS__ and Clang reports it through
  // __has_feature, so both are checked.
  GTEST_SKIP() << "address limits and the sanitizer's shadow memory do not mix";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "address limits and the sanitizer's shadow memory do not mix";
#endif
#endif
  const TempDir temp;
  const fs::path package = temp / "big.pkg";
  // 64 << 20 is 67108864 bytes, one member of 64 MiB.
  WriteFileBytes(package, BuildPackage12({{"\\big.gif", std::string(64 << 20, 'b')}}));
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  // The first field of /proc/self/statm is the process's current total size in pages.
  statm >> pages;
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  rlimit limit = old;
  // The limit is the current size plus 16 MiB. With 5000 pages of 4096 bytes, for example, that is
  // 20480000 + 16777216 bytes. That leaves too little room to hold the 64 MiB member in memory at
  // once.
  limit.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const unsigned char result = PKG_UnPack(package.c_str(), (temp / "out").c_str(), 1);
  // The old limit comes back before any expectation runs, so the test framework and later tests
  // are not held to the lower limit.
  setrlimit(RLIMIT_AS, &old);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 0);
  EXPECT_EQ(fs::file_size(temp / "out" / "big.gif"), 64u << 20);
}

}  // namespace
}  // namespace pkg_test
