// Taking a file as a listening item: what makes an item, and the row it becomes.
#include "listentest/item_intake.h"

#include <gtest/gtest.h>

#include "item_fixtures.h"
#include "listentest/package_item_unpacker.h"
#include "listentest/tool_files.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// ++folder mirrors the unpacker numbering each unpack's folder 1, 2, 3 in turn. A count of 1 gives
// a short dialogue; 3 and 9 give a long one.
TEST(TakeItem, PackageBecomesARowWithItsNumberOfQuestions) {
  TempDir root;
  PackageItemUnpacker unpacker(root / "unpack", common::LinkedPackageLibrary());
  const struct {
    std::string count;
    QString kind;
  } rows[] = {{"1", kShortDialogue}, {"3", kLongDialogue}, {"9", kLongDialogue}};
  int folder = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    const QString package = fixtures::MakeItemPackage(root / "src", "a" + row.count, row.count);
    const std::optional<ItemRow> item = TakeItem(package, unpacker);
    ASSERT_TRUE(item);
    EXPECT_EQ(
        *item,
        (ItemRow{QString::fromStdString(row.count), package, row.kind, kCustomDifficulty,
                 ToText(root / "unpack" / std::to_string(++folder) / ("a" + row.count + ".wav"))}));
  }
}

TEST(TakeItem, FilesThatAreNotItemsAreRefused) {
  TempDir root;
  PackageItemUnpacker unpacker(root / "unpack", common::LinkedPackageLibrary());
  // The two lambdas build a package from the given members at root/<name>.pkg and set the entry
  // the description names.
  const auto package = [&](const std::string& name, fixtures::Package members) {
    fixtures::BuildItemPackage(root / (name + ".pkg"), std::move(members));
    return ToText(root / (name + ".pkg"));
  };
  const auto withEntry = [](fixtures::Package members, const std::string& entry) {
    members.entry = entry;
    return members;
  };
  // upperEntry holds u.WAV beside u.wav. Naming the capitalized one as the entry gets the package
  // refused.
  fixtures::Package upperEntry = fixtures::ItemPackage("u", "1");
  upperEntry.members["u.WAV"] = "recording";
  WriteFileBytes(root / "x.PKG", "a package written in capitals is not unpacked");
  const struct {
    const char* name;
    QString file;
  } rows[] = {
      {"cannot be unpacked", ToText(root / "missing.pkg")},
      {"no entry", package("noentry", withEntry(fixtures::ItemPackage("n", "1"), ""))},
      {"entry in capitals", package("upper", withEntry(upperEntry, "u.WAV"))},
      {"entry not a recording",
       package("page", withEntry(fixtures::ItemPackage("p", "1"), "p_k.txt"))},
      {"no question text", package("noq", {{{"q.wav", "r"}, {"q_k.txt", "k"}}, "q.wav"})},
      {"zero questions", package("zero", fixtures::ItemPackage("z", "0"))},
      {"questions not a digit", package("letter", fixtures::ItemPackage("l", "x"))},
      {"package extension in capitals", ToText(root / "x.PKG")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(TakeItem(row.file, unpacker));
  }
}

// A recording outside a package is used in place: source and entry are the same file and nothing
// is unpacked. The count comes from a_q1.txt beside it.
TEST(TakeItem, LooseRecordingWithItsTextsBesideIt) {
  TempDir root;
  PackageItemUnpacker unpacker(root / "unpack", common::LinkedPackageLibrary());
  WriteFileBytes(root / "a.wav", "recording");
  WriteFileBytes(root / "a_q1.txt", "Question:");
  WriteFileBytes(root / "a_k.txt", "A");
  const std::optional<ItemRow> item = TakeItem(ToText(root / "a.wav"), unpacker);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->sourcePath, ToText(root / "a.wav"));
  EXPECT_EQ(item->entryPath, ToText(root / "a.wav"));
  EXPECT_EQ(item->caption, "1");
}

TEST(TakeItem, NumberIsReadAtItsPlaceWhateverTheNameHolds) {
  TempDir root;
  PackageItemUnpacker unpacker(root / "unpack", common::LinkedPackageLibrary());
  // A "." in the base does not shift the number; names differ in case as on the original
  // systems; an invalid count beside a valid one does not hide it.
  WriteFileBytes(root / "unit.2.wav", "recording");
  WriteFileBytes(root / "UNIT.2_Q3.TXT", "Question:");
  WriteFileBytes(root / "unit.2_q0.txt", "Question:");
  const std::optional<ItemRow> item = TakeItem(ToText(root / "unit.2.wav"), unpacker);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->caption, "3");
  EXPECT_EQ(item->kind, kLongDialogue);
  // The question text path derived from the row matches the file only when letter case is ignored,
  // here UNIT.2_Q3.TXT.
  EXPECT_TRUE(FileExistsNoCase(QuestionTextPath(*item)));
}

}  // namespace
}  // namespace listentest
