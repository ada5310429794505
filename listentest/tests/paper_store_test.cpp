// Saved papers on disk: what a saved paper folder holds, replacing a paper, names, reading back.
#include "listentest/paper_store.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "listentest/paper_text.h"
#include "listentest/tool_files.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Builds a row as if the package at source had been taken in: the kind follows the caption, and
// the saved text in the next test shows "1" giving 短对话 and "2" or "3" giving 长对话. The entry path
// under /unpack never exists, so these tests show Save working from the source package alone.
ItemRow PackageRow(const fs::path& source, const QString& caption) {
  return {caption, ToText(source), KindForCount(caption), kCustomDifficulty,
          "/unpack/" + ToText(source.stem()) + ".wav"};
}

class PaperStoreTest : public ::testing::Test {
 protected:
  // The store's folder is root/user; root is declared before store, so it is built first and is
  // already usable here.
  PaperStoreTest() : store(root / "user") {}
  // A paper that cannot be read gives an empty text, which parses to no records.
  std::vector<PaperRecord> SavedRecords(const QString& name) {
    return ParsePaperText(store.ReadPaperText(name).value_or(QString()));
  }
  TempDir root;
  PaperStore store;
};

TEST_F(PaperStoreTest, SavedPaperHoldsItsTextAndACopyOfEverySource) {
  WriteFileBytes(root / "src" / "a.pkg", "package a");
  fs::create_directories(root / "other");
  WriteFileBytes(root / "other" / "b.pkg", "package b");
  const std::vector<ItemRow> rows = {PackageRow(root / "src" / "a.pkg", "1"),
                                     PackageRow(root / "other" / "b.pkg", "3"),
                                     PackageRow(root / "gone" / "c.pkg", "2")};
  QString error;
  ASSERT_TRUE(store.Save("unit1", rows, error)) << error.toStdString();

  const fs::path folder = root / "user" / "unit1";
  EXPECT_EQ(ReadFileBytes(folder / "a.pkg"), "package a");
  EXPECT_EQ(ReadFileBytes(folder / "b.pkg"), "package b");
  EXPECT_FALSE(fs::exists(folder / "c.pkg"));  // a missing source is recorded all the same
  const std::string text = ReadFileBytes(folder / "unit1.txt");
  // Each record is kind, "#1", path, "#2", count, "#3", difficulty, "#list", after one leading
  // "#list". So "#21" is the marker "#2" followed by the count 1. The paths are the copies in the
  // paper folder, c.pkg included, though it was never copied.
  EXPECT_EQ(text, ("#list短对话#1" + (folder / "a.pkg").string() + "#21#3自定义#list长对话#1" +
                   (folder / "b.pkg").string() + "#23#3自定义#list长对话#1" +
                   (folder / "c.pkg").string() + "#22#3自定义#list"));
  EXPECT_EQ(store.PaperNames(), QStringList({"unit1"}));
  EXPECT_TRUE(store.Exists("unit1"));
}

TEST_F(PaperStoreTest, ReplacingAReopenedPaperKeepsTheItemsItsFolderHeld) {
  WriteFileBytes(root / "src" / "a.pkg", "package a");
  QString error;
  ASSERT_TRUE(store.Save("unit1", {PackageRow(root / "src" / "a.pkg", "1")}, error));
  // Removing the source leaves the paper folder's copy as the only one, so the second save, whose
  // first row points at that copy, must keep it while it replaces the folder.
  fs::remove(root / "src" / "a.pkg");
  // Reopened, its rows come from the paper folder itself; one more item is added.
  WriteFileBytes(root / "src" / "b.pkg", "package b");
  const std::vector<ItemRow> reopened = {PackageRow(root / "user" / "unit1" / "a.pkg", "1"),
                                         PackageRow(root / "src" / "b.pkg", "2")};
  ASSERT_TRUE(store.Save("unit1", reopened, error)) << error.toStdString();
  EXPECT_EQ(ReadFileBytes(root / "user" / "unit1" / "a.pkg"), "package a");
  EXPECT_EQ(ReadFileBytes(root / "user" / "unit1" / "b.pkg"), "package b");
  EXPECT_EQ(SavedRecords("unit1").size(), 2u);
  EXPECT_EQ(store.PaperNames(), QStringList({"unit1"}));  // no work folder left behind
}

TEST_F(PaperStoreTest, SourcesOfTheSameNameKeepTheirOwnCopies) {
  WriteFileBytes(root / "one" / "a.pkg", "first a");
  WriteFileBytes(root / "two" / "a.pkg", "second a");
  const ItemRow first = PackageRow(root / "one" / "a.pkg", "1");
  const ItemRow second = PackageRow(root / "two" / "a.pkg", "1");
  QString error;
  // The first row appears twice. The second a.pkg, from another folder, is expected as "a (2).pkg"
  // rather than over the first copy, and the repeated row gets no third copy.
  ASSERT_TRUE(store.Save("p", {first, second, first}, error));
  const fs::path folder = root / "user" / "p";
  EXPECT_EQ(ReadFileBytes(folder / "a.pkg"), "first a");
  EXPECT_EQ(ReadFileBytes(folder / "a (2).pkg"), "second a");
  const std::vector<PaperRecord> records = SavedRecords("p");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].path, ToText(folder / "a.pkg"));
  EXPECT_EQ(records[1].path, ToText(folder / "a (2).pkg"));
  EXPECT_EQ(records[2].path, ToText(folder / "a.pkg"));  // the same item shares its copy
}

TEST_F(PaperStoreTest, LooseRecordingTravelsWithItsTexts) {
  WriteFileBytes(root / "src" / "a.wav", "recording");
  WriteFileBytes(root / "src" / "a_q2.txt", "questions");
  WriteFileBytes(root / "src" / "A_K.TXT", "key");
  // A loose recording, whose source and entry are the same .wav; the store also copies the texts
  // named after its stem, and the key "A_K.TXT" is expected back in lower case as "a_k.txt".
  const ItemRow loose{"2", ToText(root / "src" / "a.wav"), kLongDialogue, kCustomDifficulty,
                      ToText(root / "src" / "a.wav")};
  QString error;
  ASSERT_TRUE(store.Save("p", {loose}, error));
  const fs::path folder = root / "user" / "p";
  EXPECT_EQ(ReadFileBytes(folder / "a.wav"), "recording");
  EXPECT_EQ(ReadFileBytes(folder / "a_q2.txt"), "questions");
  EXPECT_EQ(ReadFileBytes(folder / "a_k.txt"), "key");
}

// Limits the size of files this process may write, so that copying a larger file fails (for
// root as well); SIGXFSZ is ignored so the write fails with EFBIG instead of ending the test.
class FileSizeLimit {
 public:
  // SIGXFSZ is set to ignored before the limit is lowered, so no write in between can end the
  // process; the hard limit is kept as it was, so the destructor can raise the soft limit again.
  explicit FileSizeLimit(rlim_t maxBytes) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    const rlimit limited{maxBytes, m_old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undoes the constructor in reverse order: the limit is restored while SIGXFSZ is still ignored,
  // and only then does the previous handler come back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  // The limits in force before, restored by the destructor.
  rlimit m_old{};
  // The SIGXFSZ handler in force before, restored by the destructor.
  void (*m_oldHandler)(int);
};

TEST_F(PaperStoreTest, FailedSaveLeavesTheOldPaperAsItWas) {
  WriteFileBytes(root / "src" / "a.pkg", "package a");
  QString error;
  ASSERT_TRUE(store.Save("p", {PackageRow(root / "src" / "a.pkg", "1")}, error));
  // 65536 bytes, over the 4096-byte limit below; a.pkg, at 9 bytes, stays under it.
  WriteFileBytes(root / "src" / "big.pkg", std::string(64 * 1024, 'x'));
  {
    // The limit ends with this block, so the reads and checks after it run without it.
    const FileSizeLimit limit(4096);
    EXPECT_FALSE(store.Save(
        "p", {PackageRow(root / "src" / "a.pkg", "1"), PackageRow(root / "src" / "big.pkg", "2")},
        error));
  }
  // The message names the file whose copy failed.
  EXPECT_TRUE(error.contains("big.pkg")) << error.toStdString();
  const std::vector<PaperRecord> records = SavedRecords("p");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, ToText(root / "user" / "p" / "a.pkg"));
  EXPECT_EQ(ReadFileBytes(root / "user" / "p" / "a.pkg"), "package a");
  EXPECT_FALSE(fs::exists(root / "user" / "p" / "big.pkg"));
  // The work folder "p#saving" is gone as well, and the old paper's text, copy and listing are as
  // before.
  EXPECT_FALSE(fs::exists(root / "user" / "p#saving"));
  EXPECT_EQ(store.PaperNames(), QStringList({"p"}));
}

TEST_F(PaperStoreTest, NamesThatWouldLeaveTheFolderOrBreakTheTextAreRefused) {
  // Refused names: any separator, names that are "." or ".." once trimmed, and any "#", which
  // would clash with the markers of the paper text.
  for (const char* bad : {"a/b", "a\\b", "..", ".", " .. ", "../x", "unit#1", "x#list"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(PaperStore::NameProblem(QString::fromUtf8(bad)));
  }
  // Dots inside a name, as in "a.b" and "..x", spaces and Chinese text are all accepted.
  for (const char* good : {"unit1", "第一单元", "a.b", "..x", "期中 2024"}) {
    SCOPED_TRACE(good);
    EXPECT_FALSE(PaperStore::NameProblem(QString::fromUtf8(good)));
  }
}

TEST_F(PaperStoreTest, ReadingTakesTheFirstLineTrimmedInEitherEncoding) {
  fs::create_directories(root / "user" / "hand");
  // The leading spaces and the trailing " \r" are trimmed, and the text after the line break is
  // not read.
  WriteFileBytes(root / "user" / "hand" / "hand.txt",
                 "  #list短对话#1/p/a.pkg#21#3x#list \r\nignored");
  EXPECT_EQ(store.ReadPaperText("hand"), "#list短对话#1/p/a.pkg#21#3x#list");
  // A paper written on the original systems: GB18030 bytes for "#list短对话#1".
  fs::create_directories(root / "user" / "old");
  WriteFileBytes(root / "user" / "old" / "old.txt", "#list\xB6\xCC\xB6\xD4\xBB\xB0#1");
  EXPECT_EQ(store.ReadPaperText("old"), "#list短对话#1");
  // A paper with no folder gives no text at all, not an empty one.
  EXPECT_FALSE(store.ReadPaperText("none"));
}

TEST_F(PaperStoreTest, ListingAndRemoving) {
  EXPECT_TRUE(store.PaperNames().isEmpty());  // no papers folder yet
  // EnsureFolder creates root/user, which the folders below are made in.
  ASSERT_TRUE(store.EnsureFolder());
  fs::create_directories(root / "user" / "b");
  fs::create_directories(root / "user" / "a" / "inner");
  WriteFileBytes(root / "user" / "a" / "inner" / "x", "x");
  WriteFileBytes(root / "user" / "loose.txt", "not a paper");
  fs::create_directories(root / "user" / "c#saving");  // left by an interrupted save
  // Only folders count, so the loose file and the "#saving" folder are left out; "a" is expected
  // before "b" though "b" was made first.
  EXPECT_EQ(store.PaperNames(), QStringList({"a", "b"}));
  // Remove deletes the folder with what it holds, here a nested folder and file; a second Remove
  // of the same name returns false.
  EXPECT_TRUE(store.Remove("a"));
  EXPECT_FALSE(fs::exists(root / "user" / "a"));
  EXPECT_FALSE(store.Remove("a"));
  EXPECT_EQ(store.PaperNames(), QStringList({"b"}));
}

}  // namespace
}  // namespace listentest
