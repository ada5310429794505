// The sample item packages through the real package library: taken as items, saved as a paper,
// reopened, switched to the test and numbered for the preview.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "common/package_unpack.h"
#include "listentest/composer.h"
#include "listentest/item_intake.h"
#include "listentest/numbered_text.h"
#include "listentest/package_item_unpacker.h"
#include "listentest/tool_files.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "testing/temp_dir.h"

namespace listentest {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const fs::path kSamples = LISTENTEST_SAMPLES_DIR;

TEST(SampleItems, ComposeSaveReopenAndSwitchToTheTest) {
  TempDir root;
  // The linked package library does the real unpacking into numbered folders under root/pack.
  PackageItemUnpacker unpacker(root / "pack", common::LinkedPackageLibrary());
  platform::ScriptedPrompts prompts;
  const PaperStore store(root / "user");
  Composer composer(prompts, unpacker, store);

  const struct {
    const char* name;
    const char* count;
  } samples[] = {{"long2", "3"}, {"short1", "1"}, {"long1", "2"}, {"short2", "1"}};
  // Each package taken in gets the next numbered folder, so the four samples land in 1 to 4 in the
  // order they are added.
  int folder = 0;
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    // The scripted prompts answer the next file dialog with this sample package.
    prompts.fileAnswers.push_back(ToText(kSamples / (std::string(sample.name) + ".pkg")));
    composer.AddItemThroughDialog();
    // Any message means the item was refused; its text is shown only when the check fails.
    ASSERT_EQ(prompts.messages.size(), 0u) << prompts.messages.back().text.toStdString();
    const ItemRow& row = composer.Model().Row(composer.Model().RowCount() - 1);
    EXPECT_EQ(row.caption, sample.count);
    EXPECT_EQ(row.entryPath, ToText(root / "pack" / std::to_string(++folder) /
                                    (std::string(sample.name) + ".wav")));
    EXPECT_TRUE(fs::exists(ToPath(QuestionTextPath(row))));
    EXPECT_FALSE(fs::exists(ToPath(row.entryPath).parent_path() / "pkg.spn"));
  }

  prompts.textAnswers.push_back(QString("第一单元"));
  composer.SavePaper();
  ASSERT_EQ(prompts.MessageTexts().back(), "保存完毕！");
  // With the unpacked folders gone, reopening and switching must work from the paper folder's
  // copies.
  fs::remove_all(root / "pack");
  composer.NewPaper();
  ASSERT_TRUE(composer.OpenPaper(QString("第一单元")));
  ASSERT_EQ(composer.Model().RowCount(), 4);
  // Row 0 is short1, though it was added second: the reopened rows are expected with the short
  // items first.
  EXPECT_EQ(composer.Model().Row(0).sourcePath, ToText(root / "user" / "第一单元" / "short1.pkg"));

  ASSERT_TRUE(composer.SwitchToTest());
  const TestTables& tables = composer.Tables();
  EXPECT_EQ(tables.lastIndex, 3);
  const QStringList counts = {tables.questionCount[0], tables.questionCount[1],
                              tables.questionCount[2], tables.questionCount[3]};
  // The question counts come out in ascending order, matching the row order above.
  EXPECT_EQ(counts, QStringList({"1", "1", "2", "3"}));
  // Every recording exists again, though root/pack was removed.
  for (int i = 0; i <= tables.lastIndex; ++i) EXPECT_TRUE(fs::exists(ToPath(tables.audio[i])));

  // Each item's question text opens with one heading: the headings are numbered 1 to 4.
  const QStringList numbered = NumberFiles(QuestionTextFiles(composer.Model().Rows()));
  for (int number = 1; number <= 4; ++number)
    EXPECT_EQ(numbered.filter(QRegularExpression(QStringLiteral("^%1\\.  Questions?:").arg(number)))
                  .size(),
              1)
        << number;
  // One answer key file for each of the four items.
  EXPECT_EQ(AnswerKeyFiles(tables, 4).size(), 4);
}

}  // namespace
}  // namespace listentest
