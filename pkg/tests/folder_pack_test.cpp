// One-call packing: single files, folders, list files and the description file pkg.spn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/pkg.h"
#include "pkg/tests/package_fixture.h"
#include "pkg/tests/pkg_test_support.h"
#include "platform/core/member_name.h"

namespace pkg_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::ScopedEnv;
using Names = std::vector<std::string>;

// The stored names of a layout-1.2 package, in directory order.
Names StoredNames(const fs::path& package) {
  const std::string bytes = ReadFileBytes(package);
  Names names;
  // The package ends in a trailer. The i32 at size - 28 gives the directory's offset and the one
  // at size - 24 gives the member count.
  const int32_t directory = GetI32(bytes, bytes.size() - 28);
  for (int32_t i = 0; i < GetI32(bytes, bytes.size() - 24); ++i) {
    // Directory entries are 8 bytes apart, and the first i32 of each is the offset of a
    // NUL-terminated member name.
    const auto offset = static_cast<size_t>(GetI32(bytes, directory + 8 * i));
    names.push_back(bytes.substr(offset, bytes.find('\0', offset) - offset));
  }
  return names;
}

// The packer writes names and paths in their ANSI byte form, so expected text is built with the
// same conversion.
std::string Ansi(const fs::path& path) { return *platform::HostPathToAnsi(path); }

// The twelve keys of one described file, as the description lists them.
std::string FileSection(const std::string& path, const std::string& folder) {
  // Each line ends in CR LF and the keys come in a fixed order. GUID repeats the path, and
  // Dest.Dir is the folder that holds the file.
  return "[" + path + "]\r\nGUID=" + path +
         "\r\nVersion=1.0\r\nContent.Type=text\r\nSource.Type=none\r\nMachine=i386\r\n"
         "Os.System=win32\r\nOs.Version=\r\nRegister=yes\r\nLocation=this package\r\nDest.Dir=" +
         folder + "\r\nCom.GUID=\r\nKey=program\r\n";
}

// Each test gets a fresh temporary folder with a lesson folder holding index.htm and img/a.gif.
// TMPDIR points at m_tmp, and the packer leaves pkg.spn there, where Description() reads it.
// Members are initialised in declaration order, so m_temp must stay declared before the members
// built from it.
class FolderPackTest : public ::testing::Test {
 protected:
  FolderPackTest() {
    // pkg.spn is written into TMPDIR, so that folder has to exist before any packing.
    fs::create_directories(m_tmp);
    WriteFileBytes(m_lesson / "index.htm", "<html>index</html>");
    WriteFileBytes(m_lesson / "img/a.gif", "GIF89a");
  }
  std::string Description() const { return ReadFileBytes(m_tmp / "pkg.spn"); }
  // Writes a list file with CR LF line ends.
  fs::path List(const std::vector<std::string>& lines) {
    std::string text;
    // Every line gets CR LF, including an empty string, which is the empty line that ends a list
    // record.
    for (const std::string& line : lines) text += line + "\r\n";
    const fs::path path = m_temp / "list.txt";
    WriteFileBytes(path, text);
    return path;
  }
  TempDir m_temp;
  const fs::path m_tmp = m_temp / "tmp";
  ScopedEnv m_tmpdir{"TMPDIR", m_tmp.string()};
  const fs::path m_lesson = m_temp / "mat/lesson1";
  const fs::path m_out = m_temp / "out";
};

TEST_F(FolderPackTest, SinglePackStoresTheFileAndItsExactDescription) {
  const fs::path song = m_temp / "mat/song.mp3";
  WriteFileBytes(song, "ID3 song bytes");
  const fs::path package = m_temp / "song.pkg";
  ASSERT_EQ(PKG_SinglePack(song.c_str(), package.c_str()), 1) << PKG_GetLastErrorMsg();
  // The description is appended as the last member. Every stored name starts with a backslash.
  EXPECT_EQ(StoredNames(package), (Names{"\\song.mp3", "\\pkg.spn"}));
  const std::string bytes = ReadFileBytes(package);
  EXPECT_EQ(bytes[284 + 270], 0) << "an mp3 is stored unchanged";
  const std::string expected =
      "[Options]\r\nVersion=1.0\r\nContent-Encoding=\r\nKey=program\r\n"
      "SourceURL=\r\nMain.Entry=song.mp3\r\nFile.No=1\r\n"
      "[Install.Files]\r\n1=" +
      Ansi(song) + "\r\n" + FileSection(Ansi(song), Ansi(m_temp / "mat"));
  EXPECT_EQ(Description(), expected);
  // The description travels as the last member and unpacks with the rest.
  ASSERT_EQ(PKG_UnPack(package.c_str(), m_out.c_str(), 1), 1);
  EXPECT_EQ(ReadFileBytes(m_out / "pkg.spn"), expected);
  EXPECT_EQ(ReadFileBytes(m_out / "song.mp3"), "ID3 song bytes");
  // Building the package must leave no file with ".part" in its name in the working folder.
  for (const auto& entry : fs::directory_iterator(m_temp.Path()))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(FolderPackTest, LinksPlantedAtTheDescriptionsFixedNameAreReplacedNotWrittenThrough) {
  const fs::path victim = m_temp / "victim.txt";
  const fs::path song = m_temp / "mat/song.mp3";
  WriteFileBytes(song, "ID3");
  // Each pass plants one kind of link at TMPDIR/pkg.spn pointing at the victim. The packer must
  // replace the link with its own file and leave the victim's bytes as they were.
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    WriteFileBytes(victim, "precious");
    // The previous pass left a regular pkg.spn here, so it is removed before the new link is
    // planted.
    fs::remove(m_tmp / "pkg.spn");
    hard ? fs::create_hard_link(victim, m_tmp / "pkg.spn")
         : fs::create_symlink(victim, m_tmp / "pkg.spn");
    ASSERT_EQ(PKG_SinglePack(song.c_str(), (m_temp / "song.pkg").c_str()), 1)
        << PKG_GetLastErrorMsg();
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    // symlink_status does not follow links, so this proves pkg.spn is now a plain file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_tmp / "pkg.spn")));
    EXPECT_THAT(Description(), HasSubstr("Main.Entry=song.mp3\r\n"));
  }
}

TEST_F(FolderPackTest, SinglePackRefusesFoldersWithoutTouchingTheLastError) {
  // This failed open sets the error to 2 first, so the later check can show that the refusals
  // leave it alone.
  EXPECT_EQ(PKG_UnPack((m_temp / "missing.pkg").c_str(), m_out.c_str(), 1), 0);
  ASSERT_EQ(PKG_GetLastErrorCode(), 2);
  EXPECT_EQ(PKG_SinglePack(m_lesson.c_str(), (m_temp / "x.pkg").c_str()), 0);
  // A bare relative name, a folder and a null path are each refused with 0, and no package file is
  // created.
  EXPECT_EQ(PKG_SinglePack("index.htm", (m_temp / "x.pkg").c_str()), 0);
  EXPECT_EQ(PKG_SinglePack(nullptr, (m_temp / "x.pkg").c_str()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  EXPECT_FALSE(fs::exists(m_temp / "x.pkg"));
}

TEST_F(FolderPackTest, ListPackingKeepsRelativeNamesOnlyWhenAsked) {
  const fs::path package = m_temp / "lesson1.pkg";
  const struct {
    int32_t relative;
    std::string source;
    Names names;
  } rows[] = {
      {1, m_lesson.string(), {"\\img\\a.gif", "\\index.htm", "\\pkg.spn"}},
      {1, m_lesson.string() + "/", {"\\img\\a.gif", "\\index.htm", "\\pkg.spn"}},
      {0x101, m_lesson.string(), {"\\img\\a.gif", "\\index.htm", "\\pkg.spn"}},
      {0, m_lesson.string(), {"\\a.gif", "\\index.htm", "\\pkg.spn"}},
      {0x100, m_lesson.string(), {"\\a.gif", "\\index.htm", "\\pkg.spn"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source + " relative " + std::to_string(row.relative));
    ASSERT_EQ(
        PKG_BatPack(List({row.source, package.string(), "index.htm", ""}).c_str(), row.relative),
        1);
    EXPECT_EQ(PKG_GetLastErrorCode(), 0) << PKG_GetLastErrorMsg();
    EXPECT_EQ(StoredNames(package), row.names);
  }
  // The description left behind comes from the last row. It still lists full source paths even
  // though that row stored flattened names.
  const std::string description = Description();
  // File.No counts only the source files, two here, and not pkg.spn itself.
  EXPECT_THAT(description, HasSubstr("Main.Entry=index.htm\r\nFile.No=2\r\n[Install.Files]\r\n1="));
  EXPECT_THAT(description, HasSubstr("[" + Ansi(m_lesson / "img/a.gif") + "]"));
  EXPECT_THAT(description, HasSubstr("Dest.Dir=" + Ansi(m_lesson / "img") + "\r\n"));

  ASSERT_EQ(PKG_UnPack(package.c_str(), m_out.c_str(), 1), 1);
  EXPECT_EQ(ReadFileBytes(m_out / "index.htm"), "<html>index</html>");
  EXPECT_THAT(ReadFileBytes(m_out / "pkg.spn"), HasSubstr("Main.Entry=index.htm\r\n"));
}

TEST_F(FolderPackTest, AnEmptyFolderGivesOnlyTheDescription) {
  fs::create_directories(m_temp / "empty");
  const fs::path package = m_temp / "empty.pkg";
  ASSERT_EQ(
      PKG_BatPack(List({(m_temp / "empty").string(), package.string(), "x.htm", ""}).c_str(), 1),
      1);
  // With nothing to store, the package holds only the description.
  EXPECT_EQ(StoredNames(package), Names{"\\pkg.spn"});
  const std::string bytes = ReadFileBytes(package);
  // The expected size adds fixed amounts to the i32 read at 284 + 276. The 8 matches one directory
  // entry of the stride StoredNames uses, and the 28 matches the trailer it reads from, so nothing
  // else may take space.
  EXPECT_EQ(bytes.size(), 284u + 280 + static_cast<size_t>(GetI32(bytes, 284 + 276)) + 8 + 28);
  EXPECT_THAT(Description(), HasSubstr("File.No=0\r\n"));
  // With no files, the [Install.Files] section is left out entirely.
  EXPECT_THAT(Description(), ::testing::Not(HasSubstr("[Install.Files]")));
}

TEST_F(FolderPackTest, UnreadableFilesAreDescribedButNotStoredAndThePackageItselfIsLeftOut) {
  // A link to a file that does not exist is listed in the description but cannot be stored. That
  // sets error 2 even though the call still returns 1.
  fs::create_symlink(m_temp / "nowhere.htm", m_lesson / "broken.htm");
  fs::create_symlink(m_lesson, m_lesson / "loop");  // a link back up is not followed
  const fs::path package = m_lesson / "inside.pkg";
  ASSERT_EQ(PKG_BatPack(List({m_lesson.string(), package.string(), "index.htm", ""}).c_str(), 1),
            1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  EXPECT_EQ(StoredNames(package), (Names{"\\img\\a.gif", "\\index.htm", "\\pkg.spn"}));
  EXPECT_THAT(Description(), HasSubstr("File.No=3\r\n"));
  // broken.htm sorts first among the files, so it is entry 1.
  EXPECT_THAT(Description(), HasSubstr("1=" + Ansi(m_lesson / "broken.htm") + "\r\n"));
}

TEST_F(FolderPackTest, ListRecordsAreBuiltInTurnAndAMissingSourceIsSkipped) {
  const fs::path song = m_temp / "mat/song.mp3";
  WriteFileBytes(song, "song");
  const LogWatch log;
  const fs::path missing = m_temp / "mat/missing";
  // Three records in one list. The missing source in the second is logged and skipped with error
  // code 1, and the third is still built. The folders a and c under the output folder do not exist
  // beforehand and are created as needed.
  const fs::path list = List({m_lesson.string(), (m_out / "a/lesson1.pkg").string(), "index.htm",
                              "", missing.string(), (m_out / "b.pkg").string(), "x.htm", "",
                              song.string(), (m_out / "c/song.pkg").string(), "song.mp3", ""});
  ASSERT_EQ(PKG_BatPack(list.c_str(), 1), 1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_THAT(log.NewText(), HasSubstr("PKG_BatPack:No This File!(" + missing.string() + ")\r\n"));
  // The three members are a.gif, index.htm and pkg.spn.
  EXPECT_EQ(StoredNames(m_out / "a/lesson1.pkg").size(), 3u);
  EXPECT_FALSE(fs::exists(m_out / "b.pkg"));
  EXPECT_EQ(StoredNames(m_out / "c/song.pkg"), (Names{"\\song.mp3", "\\pkg.spn"}));
  // The description left behind is that of the last package built.
  EXPECT_THAT(Description(), HasSubstr("Main.Entry=song.mp3\r\n"));
}

TEST_F(FolderPackTest, ListLinesMayEndInLineFeedsAndRecordsNeedNoSeparator) {
  const fs::path song = m_temp / "mat/song.mp3";
  WriteFileBytes(song, "song");
  // Both forms must give the same two packages: lines ended by a bare LF with empty separator
  // lines, and CR LF lines with no separator and no final line break.
  const std::string records[] = {
      // Line feeds only, with separators.
      m_lesson.string() + "\n" + (m_out / "1.pkg").string() + "\nindex.htm\n\n" + song.string() +
          "\n" + (m_out / "2.pkg").string() + "\nsong.mp3\n\n",
      // No empty line between records, and the last line without a line break.
      m_lesson.string() + "\r\n" + (m_out / "1.pkg").string() + "\r\nindex.htm\r\n" +
          song.string() + "\r\n" + (m_out / "2.pkg").string() + "\r\nsong.mp3",
  };
  for (const std::string& text : records) {
    SCOPED_TRACE(text);
    fs::remove_all(m_out);
    WriteFileBytes(m_temp / "list.txt", text);
    ASSERT_EQ(PKG_BatPack((m_temp / "list.txt").c_str(), 1), 1);
    EXPECT_EQ(PKG_GetLastErrorCode(), 0) << PKG_GetLastErrorMsg();
    EXPECT_EQ(StoredNames(m_out / "1.pkg").size(), 3u);
    EXPECT_EQ(StoredNames(m_out / "2.pkg"), (Names{"\\song.mp3", "\\pkg.spn"}));
    EXPECT_THAT(Description(), HasSubstr("Main.Entry=song.mp3\r\n"));
  }
}

TEST_F(FolderPackTest, ListFailuresHaveTheirCodes) {
  // A missing list file and a null path both give code 1. A folder gives code 2, and an empty list
  // succeeds with code 0.
  EXPECT_EQ(PKG_BatPack((m_temp / "missing.txt").c_str(), 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_EQ(PKG_BatPack(nullptr, 1), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_EQ(PKG_BatPack(m_temp.Path().c_str(), 1), 0);  // a folder cannot be read as a list
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  WriteFileBytes(m_temp / "empty.txt", "");
  EXPECT_EQ(PKG_BatPack((m_temp / "empty.txt").c_str(), 1), 1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 0);
  // A package that cannot be created: the build fails, the list still reports success.
  WriteFileBytes(m_temp / "blocker", "a file");
  const LogWatch log;
  // blocker is a file, so no folder can be made at its path and the package cannot be opened.
  // PKG_BatPack still returns 1 but leaves error 2.
  const fs::path unwritable = m_temp / "blocker/x.pkg";
  ASSERT_EQ(PKG_BatPack(List({m_lesson.string(), unwritable.string(), "index.htm", ""}).c_str(), 1),
            1);
  EXPECT_EQ(PKG_GetLastErrorCode(), 2);
  const fs::path song = m_temp / "mat/song.mp3";
  WriteFileBytes(song, "song");
  EXPECT_EQ(PKG_SinglePack(song.c_str(), unwritable.c_str()), 0);
  // The failed open is logged under the name g_BuildPackage with the package path.
  EXPECT_THAT(log.NewText(),
              HasSubstr("g_BuildPackage:Open File Error!(" + unwritable.string() + ")\r\n"));
}

TEST_F(FolderPackTest, NamesWithTheByteOfBackslashInsideACharacterKeepTheirCharacters) {
  // Clearing the variable for this test means no code page override applies.
  ScopedEnv codePage("QELDA_ANSI_CODEPAGE", std::nullopt);
  // In GBK the second byte of each of these characters is 0x5C, the byte of '\\'.
  const std::vector<std::string> files = {"乗.htm", "俓.htm", "昞abc.htm",
                                          "淺.htm", "禱.htm", "籠.htm"};
  const fs::path folder = m_temp / "gbk";
  for (const std::string& file : files) WriteFileBytes(folder / file, "content of " + file);
  // In the flat package this file is stored as "\乗.htm" a second time, next to the top-level file
  // of the same name.
  WriteFileBytes(folder / "籠籠/乗.htm", "deeper");  // sorts after the files
  const fs::path flat = m_temp / "flat.pkg";
  const fs::path relative = m_temp / "relative.pkg";
  ASSERT_EQ(PKG_BatPack(List({folder, flat, "昞abc.htm", ""}).c_str(), 0), 1);
  ASSERT_EQ(PKG_GetLastErrorCode(), 0) << PKG_GetLastErrorMsg();
  EXPECT_THAT(ReadFileBytes(m_tmp / "pkg.spn"),
              HasSubstr("Main.Entry=" + Ansi("昞abc.htm") + "\r\n"));
  ASSERT_EQ(PKG_BatPack(List({folder, relative, "昞abc.htm", ""}).c_str(), 1), 1);

  // Stored names in name order (the walk sorts UTF-8 names), the sub-folder's file after its peers.
  Names flatNames;
  Names relativeNames;
  for (const std::string& file : files) {
    flatNames.push_back("\\" + Ansi(file));
    relativeNames.push_back("\\" + Ansi(file));
  }
  // Flattening loses the sub-folder, so both lists end with the deeper file's name and then
  // pkg.spn.
  flatNames.push_back("\\" + Ansi("乗.htm"));
  relativeNames.push_back("\\" + Ansi("籠籠") + "\\" + Ansi("乗.htm"));
  flatNames.push_back("\\pkg.spn");
  relativeNames.push_back("\\pkg.spn");
  EXPECT_EQ(StoredNames(flat), flatNames);
  EXPECT_EQ(StoredNames(relative), relativeNames);

  ASSERT_EQ(PKG_UnPack(relative.c_str(), m_out.c_str(), 1), 1) << PKG_GetLastErrorMsg();
  for (const std::string& file : files)
    EXPECT_EQ(ReadFileBytes(m_out / file), "content of " + file);
  EXPECT_EQ(ReadFileBytes(m_out / "籠籠/乗.htm"), "deeper");
  EXPECT_THAT(ReadFileBytes(m_out / "pkg.spn"),
              HasSubstr("Main.Entry=" + Ansi("昞abc.htm") + "\r\n"));

  // One member by name: the name is matched on whole characters.
  const fs::path one = m_temp / "one";
  // The ASCII part of the name is matched without regard to case. The member is written to the
  // destination under its own file name.
  ASSERT_EQ(PKG_UnPackFile(relative.c_str(), "昞ABC", one.c_str()), 1) << PKG_GetLastErrorMsg();
  EXPECT_EQ(ReadFileBytes(one / "昞abc.htm"), "content of 昞abc.htm");
  // "乗" matches the top-level file first, not the deeper one, and it is written to deep/ without
  // its stored sub-folder.
  ASSERT_EQ(PKG_UnPackFile(relative.c_str(), "乗", (one / "deep").c_str()), 1);
  EXPECT_EQ(ReadFileBytes(one / "deep/乗.htm"), "content of 乗.htm");
  // "abc" matches the last bytes of the stem of 昞abc.htm yet finds no member. No match returns 0
  // with code 1 and writes nothing.
  EXPECT_EQ(PKG_UnPackFile(relative.c_str(), "abc", (one / "none").c_str()), 0);
  EXPECT_EQ(PKG_GetLastErrorCode(), 1);
  EXPECT_FALSE(fs::exists(one / "none/abc.htm"));
}

}  // namespace
}  // namespace pkg_test
