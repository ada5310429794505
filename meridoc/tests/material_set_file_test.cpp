// Material-set files: the line format, the code page, and saving under a typed name.
#include <gtest/gtest.h>

#include "meridoc/material_set_file.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "platform/core/code_page.h"

namespace meridoc {
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::string Gb(const char* utf8) { return *platform::ConvertText(utf8, "UTF-8", "GB18030"); }

class MaterialSetFileTest : public ::testing::Test {
 protected:
  testing::UserRootFixture m_root;
  testing_support::TempDir m_dir;
};

TEST_F(MaterialSetFileTest, SavedSetIsAnsiWithCrLfAndLoadsBackIdentically) {
  const std::vector<MaterialEntry> entries = {
      {QStringLiteral("春晓"), QStringLiteral("/home/t/春晓.pkg")},
      {QStringLiteral("lesson two"), QStringLiteral("http://127.0.0.1/www/a b.pkg")},
      {QString(), QStringLiteral("/x/no-name.pkg")},
  };
  const auto file = m_dir / "set.med";
  QString error;
  ASSERT_TRUE(WriteMaterialSet(file, entries, error)) << error.toStdString();
  EXPECT_EQ(ReadFileBytes(file), Gb("春晓@@/home/t/春晓.pkg\r\nlesson two@@http://127.0.0.1/www/a "
                                    "b.pkg\r\n@@/x/no-name.pkg\r\n"));
  const auto loaded = ReadMaterialSet(file, error);
  ASSERT_TRUE(loaded) << error.toStdString();
  EXPECT_EQ(*loaded, entries);

  // Saved again from what was loaded, the bytes are the same.
  const auto again = m_dir / "again.med";
  ASSERT_TRUE(WriteMaterialSet(again, *loaded, error));
  EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(file));
}

TEST_F(MaterialSetFileTest, LinesAreSplitAtTheFirstSeparator) {
  const auto file = m_dir / "hand.med";
  WriteFileBytes(file, Gb("a@@b@@c\r\nno separator\r\n\r\n@@/only/location\nlf@@/unix\r\n"));
  QString error;
  const auto loaded = ReadMaterialSet(file, error);
  ASSERT_TRUE(loaded);
  const std::vector<MaterialEntry> expected = {
      {QStringLiteral("a"), QStringLiteral("b@@c")},
      {QString(), QStringLiteral("/only/location")},
      {QStringLiteral("lf"), QStringLiteral("/unix")},
  };
  EXPECT_EQ(*loaded, expected);
}

TEST_F(MaterialSetFileTest, FailuresLeaveTheOldFileAndSayWhy) {
  QString error;
  EXPECT_FALSE(ReadMaterialSet(m_dir / "missing.med", error));
  EXPECT_TRUE(error.contains(QStringLiteral("missing.med")));

  // A folder that does not exist: nothing is written, no stray temporary file anywhere.
  error.clear();
  EXPECT_FALSE(WriteMaterialSet(m_dir / "no" / "set.med",
                                {{QStringLiteral("a"), QStringLiteral("b")}}, error));
  EXPECT_FALSE(error.isEmpty());

  // A planted link is replaced, not followed.
  const auto target = m_dir / "elsewhere.txt";
  WriteFileBytes(target, "keep");
  std::filesystem::create_symlink(target, m_dir / "link.med");
  ASSERT_TRUE(
      WriteMaterialSet(m_dir / "link.med", {{QStringLiteral("a"), QStringLiteral("b")}}, error));
  EXPECT_EQ(ReadFileBytes(target), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(m_dir / "link.med"));
  EXPECT_EQ(ReadFileBytes(m_dir / "link.med"), "a@@b\r\n");
}

TEST(MaterialSetFileName, MedIsAppendedOnlyWithoutAnExtension) {
  const struct {
    const char* typed;
    const char* saved;
  } rows[] = {
      {"/home/t/mine", "/home/t/mine.med"},     {"/home/t/mine.med", "/home/t/mine.med"},
      {"/home/t/mine.txt", "/home/t/mine.txt"}, {"/home/t/v1.0/mine", "/home/t/v1.0/mine.med"},
      {"/home/t/素材集", "/home/t/素材集.med"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(MaterialSetFileName(QString::fromUtf8(row.typed)), QString::fromUtf8(row.saved));
  }
}

}  // namespace
}  // namespace meridoc
