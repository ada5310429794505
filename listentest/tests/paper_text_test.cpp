// Paper texts: the one-line form written at saving and read by opening and the clipboard.
#include "listentest/paper_text.h"

#include <gtest/gtest.h>

namespace listentest {
namespace {

TEST(PaperText, RecordsRunTogetherBetweenMarkers) {
  const ItemRow a{"1", "/src/a.pkg", kShortDialogue, kCustomDifficulty, "/unpack/a.wav"};
  const ItemRow b{"3", "/elsewhere/b.pkg", kLongDialogue, kCustomDifficulty, "/unpack/b.wav"};
  // kPaperTextMarker comes once at the start; each record ends with "#list", which then also
  // stands before the next record's kind.
  const QString text = kPaperTextMarker + ComposePaperRecord(a, "/LT/user/unit1/a.pkg") +
                       ComposePaperRecord(b, "/LT/user/unit1/b.pkg");
  EXPECT_EQ(text,
            "#list短对话#1/LT/user/unit1/a.pkg#21#3自定义#list"
            "长对话#1/LT/user/unit1/b.pkg#23#3自定义#list");
  // Parsing gives path, count and difficulty for each record; the kind is not kept.
  EXPECT_EQ(ParsePaperText(text),
            (std::vector<PaperRecord>{{"/LT/user/unit1/a.pkg", "1", "自定义"},
                                      {"/LT/user/unit1/b.pkg", "3", "自定义"}}));
}

TEST(PaperText, EmptyKindAndDifficultyAreWrittenAsNull) {
  const ItemRow row{"2", "/src/a.pkg", "", "", "/unpack/a.wav"};
  // Both empty fields become "null"; the count 2 follows its marker as "#22".
  EXPECT_EQ(ComposePaperRecord(row, "/p/a.pkg"), "null#1/p/a.pkg#22#3null#list");
  // Read back as stored: "null" is a difficulty like any other.
  EXPECT_EQ(ParsePaperText("#list" + ComposePaperRecord(row, "/p/a.pkg")).at(0).difficulty, "null");
}

TEST(PaperText, ReadingCases) {
  QString sixty = "#list";
  // 60 records, with paths numbered 0 to 59.
  for (int i = 0; i < 60; ++i) sixty += QStringLiteral("短对话#1/p/%1.pkg#21#3自定义#list").arg(i);
  const struct {
    const char* name;
    QString text;
    std::vector<PaperRecord> records;
  } rows[] = {
      {"empty", "", {}},
      {"no leading marker", "短对话#1/p/a.pkg#21#3x#list", {}},
      {"marker alone", "#list", {}},
      {"path trimmed, others as written",
       "#listk#1  /p/a.pkg  #2 2 #3 难 #list",
       {{"/p/a.pkg", " 2 ", " 难 "}}},
      {"kind is not read", "#list#list#1/p/a.pkg#21#3x#list", {{"/p/a.pkg", "1", "x"}}},
      {"missing markers leave fields empty", "#listk#1/p/a.pkg#list", {{"/p/a.pkg", "", ""}}},
      {"last record cut short", "#listk#1/p/a.pkg#21#3x", {{"/p/a.pkg", "1", "x"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParsePaperText(row.text), row.records);
  }
  const std::vector<PaperRecord> records = ParsePaperText(sixty);
  // Only the first 51 records are read back, so the last one is /p/50.pkg.
  ASSERT_EQ(records.size(), 51u);
  EXPECT_EQ(records.back().path, "/p/50.pkg");
}

}  // namespace
}  // namespace listentest
