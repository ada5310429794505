// Unpacking real packages built with the package library: entry lookup, description code pages,
// extension rules and the library's failures as the callers see them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/description_file.h"
#include "common/package_unpack.h"
#include "pkg/pkg.h"
#include "platform/core/code_page.h"
#include "platform/core/user_folders.h"
#include "testing/temp_dir.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Builds a package whose members are `files`, each stored under its file name.
void BuildPackage(const fs::path& package, const std::vector<fs::path>& files) {
  // PKG_BuildPack gives an opaque handle or null; each member is added with -1 as the last
  // argument, and the add and close calls report success as 1.
  void* handle = PKG_BuildPack(package.c_str());
  // A fatal assertion here ends only this helper; the calling test goes on, and its own later
  // checks then fail.
  ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  for (const fs::path& file : files)
    ASSERT_EQ(PKG_AddToPack(handle, file.c_str(), -1), 1) << file << ": " << PKG_GetLastErrorMsg();
  // The package is only usable after PKG_ClosePack; the handle is not used after it.
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1) << PKG_GetLastErrorMsg();
}

std::string Gb18030(std::string_view utf8) {
  // The fallback text cannot match any expected value, so a failed conversion shows as a mismatch
  // instead of passing unnoticed.
  return platform::ConvertText(utf8, "UTF-8", "GB18030").value_or("conversion failed");
}

// Every test works in its own folders, with the library's description scratch file among them.
class RealPackage : public ::testing::Test {
 protected:
  // m_dir is declared before both ScopedEnv members, so it already exists when they are built from
  // it. TMPDIR points the library's scratch files into the test folder, and descriptions are to be
  // decoded as GB18030.
  RealPackage()
      : m_tmp("TMPDIR", (m_dir / "tmp").string()), m_codePage("QELDA_ANSI_CODEPAGE", "GB18030") {}

  // A lesson folder with a page, a picture and the given description bytes, packed.
  fs::path MakeLesson(const std::string& name, const std::string& description) {
    const fs::path source = m_dir / ("src-" + name);
    WriteFileBytes(source / "index.htm", "<p>lesson</p>");
    WriteFileBytes(source / "a.gif", "GIF89a");
    // pkg.spn is the description member; its Main.Entry key names the entry file.
    WriteFileBytes(source / "pkg.spn", description);
    const fs::path package = m_dir / name;
    BuildPackage(package, {source / "index.htm", source / "a.gif", source / "pkg.spn"});
    return package;
  }

  TempDir m_dir;
  ScopedEnv m_tmp;
  ScopedEnv m_codePage;
};

TEST_F(RealPackage, UnpacksIntoANewFolderAndReturnsTheEntry) {
  const fs::path package = MakeLesson(
      "lesson.pkg", Gb18030("[Options]\r\nMain.Entry=index.htm\r\n[2.0]\r\n标题=第一课\r\n"));
  // Neither the output folder nor any of its parents exists before the call.
  const fs::path out = m_dir / "c" / "temp" / "pack";  // missing: the library makes it
  fs::path entry;
  ASSERT_TRUE(UnpackPackage(package, out, entry, PackageExtensionRule::kExactLowerCase))
      << PKG_GetLastErrorMsg();
  EXPECT_EQ(entry, out / "index.htm");
  EXPECT_EQ(ReadFileBytes(entry), "<p>lesson</p>");
  EXPECT_EQ(ReadFileBytes(out / "a.gif"), "GIF89a");
  // The description is deleted after unpacking, so only the lesson's own files remain.
  EXPECT_FALSE(fs::exists(out / "pkg.spn"));
}

TEST_F(RealPackage, CapitalExtensionIsAPackageOnlyForTheViewer) {
  const fs::path lower = MakeLesson("lesson.pkg", "Main.Entry=index.htm\r\n");
  const fs::path upper = m_dir / "LESSON.PKG";
  fs::copy_file(lower, upper);

  fs::path entry;
  // Under the exact lower-case rule, LESSON.PKG is no package: the file itself comes back as the
  // entry and nothing is unpacked.
  ASSERT_TRUE(UnpackPackage(upper, m_dir / "tool", entry, PackageExtensionRule::kExactLowerCase));
  EXPECT_EQ(entry, upper);
  EXPECT_FALSE(fs::exists(m_dir / "tool"));

  // The same file under the any-case rule is unpacked like any package.
  ASSERT_TRUE(UnpackPackage(upper, m_dir / "viewer", entry, PackageExtensionRule::kAnyCase))
      << PKG_GetLastErrorMsg();
  EXPECT_EQ(entry, m_dir / "viewer" / "index.htm");
  EXPECT_TRUE(fs::exists(entry));
}

TEST_F(RealPackage, ReadsTheDescriptionInTheAnsiCodePageOrUtf8) {
  const std::string utf8 = "[Options]\r\nMain.Entry=对话.wav\r\n[2.0]\r\n学科=英语\r\n";
  // The same description is given once as GB18030 bytes, read through the configured code page,
  // and once as UTF-8 behind a byte order mark. Both must yield the same entry and the same
  // section.
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {{"gb18030", Gb18030(utf8)}, {"utf8-bom", "\xEF\xBB\xBF" + utf8}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path source = m_dir / row.name;
    WriteFileBytes(source / "对话.wav", "RIFF");
    WriteFileBytes(source / "pkg.spn", row.bytes);
    const fs::path package = m_dir / (std::string(row.name) + ".pkg");
    BuildPackage(package, {source / "对话.wav", source / "pkg.spn"});

    fs::path entry;
    ASSERT_TRUE(UnpackPackage(package, m_dir / "out", entry, PackageExtensionRule::kAnyCase))
        << PKG_GetLastErrorMsg();
    EXPECT_EQ(entry, m_dir / "out" / "对话.wav");
    EXPECT_TRUE(fs::exists(entry));

    // ExtractDescription takes out only pkg.spn into its own folder. From there the section is
    // read back as the [2.0] line and the line after it.
    ASSERT_TRUE(ExtractDescription(package, m_dir / "spn")) << PKG_GetLastErrorMsg();
    std::string text;
    ASSERT_TRUE(ReadDescription(m_dir / "spn" / "pkg.spn", kDescriptionSectionHeader, text));
    EXPECT_EQ(text, "[2.0]\r\n学科=英语\r\n");
  }
}

TEST_F(RealPackage, FindsAnEntryWrittenInAnotherLetterCase) {
  // Only the last component of the backslashed path is matched, and without regard to case, so
  // INDEX.HTM finds the unpacked index.htm.
  const fs::path package = MakeLesson("lesson.pkg", "Main.Entry=C:\\Mat\\INDEX.HTM\r\n");
  fs::path entry;
  ASSERT_TRUE(UnpackPackage(package, m_dir / "out", entry, PackageExtensionRule::kAnyCase))
      << PKG_GetLastErrorMsg();
  EXPECT_EQ(entry, m_dir / "out" / "index.htm");
}

TEST_F(RealPackage, TakesTheEntryFromADescriptionTheLibraryWrote) {
  WriteFileBytes(m_dir / "mat" / "song.wav", "RIFF....WAVE");
  // PKG_SinglePack writes its own description. With an empty output path the package is unpacked
  // beside itself, so the entry is a sibling of song.pkg.
  ASSERT_EQ(PKG_SinglePack((m_dir / "mat" / "song.wav").c_str(), (m_dir / "song.pkg").c_str()), 1)
      << PKG_GetLastErrorMsg();
  fs::path entry;
  ASSERT_TRUE(
      UnpackPackage(m_dir / "song.pkg", fs::path(), entry, PackageExtensionRule::kExactLowerCase))
      << PKG_GetLastErrorMsg();
  EXPECT_EQ(entry, m_dir / "song.wav");
  EXPECT_EQ(ReadFileBytes(entry), "RIFF....WAVE");
  EXPECT_FALSE(fs::exists(m_dir / "pkg.spn"));
}

TEST_F(RealPackage, ReportsTheLibraryFailureAndSetsNoEntry) {
  // The three failures are a missing file, 400 bytes of junk and a valid package cut short by its
  // last byte.
  WriteFileBytes(m_dir / "junk.pkg", std::string(400, 'x'));
  const fs::path good = MakeLesson("good.pkg", "Main.Entry=index.htm\r\n");
  const std::string bytes = ReadFileBytes(good);
  WriteFileBytes(m_dir / "cut.pkg", bytes.substr(0, bytes.size() - 1));
  // Each row holds the error code the library is expected to report for that file.
  const struct {
    const char* name;
    int32_t code;
  } rows[] = {{"missing.pkg", 2}, {"junk.pkg", 3}, {"cut.pkg", 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::path entry = "untouched";
    EXPECT_FALSE(
        UnpackPackage(m_dir / row.name, m_dir / "out", entry, PackageExtensionRule::kAnyCase));
    EXPECT_EQ(PKG_GetLastErrorCode(), row.code) << PKG_GetLastErrorMsg();
    // A failed unpack must leave the caller's entry exactly as set before the call.
    EXPECT_EQ(entry, "untouched");
    EXPECT_FALSE(ExtractDescription(m_dir / row.name, m_dir / "spn"));
  }
}

TEST_F(RealPackage, FailsForAPackageWithoutADescription) {
  WriteFileBytes(m_dir / "src" / "a.wav", "RIFF");
  BuildPackage(m_dir / "bare.pkg", {m_dir / "src" / "a.wav"});
  fs::path entry = "untouched";
  EXPECT_FALSE(
      UnpackPackage(m_dir / "bare.pkg", m_dir / "out", entry, PackageExtensionRule::kAnyCase));
  EXPECT_EQ(entry, "untouched");
  // The members are unpacked before the missing description is noticed, so a.wav stays in the
  // output folder although the call fails.
  EXPECT_TRUE(fs::exists(m_dir / "out" / "a.wav"));
  EXPECT_FALSE(ExtractDescription(m_dir / "bare.pkg", m_dir / "spn"));
}

}  // namespace
}  // namespace common
