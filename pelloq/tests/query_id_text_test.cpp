// QueryID texts and field lists: what pages write, and what they get wrong.
#include "pelloq/query_id_text.h"

#include <gtest/gtest.h>

namespace pelloq {
namespace {

// The three words are written in decimal with commas and no spaces, across the full 32-bit range.
TEST(QueryIdText, FormatsThreeSignedWords) {
  EXPECT_EQ(FormatQueryId({-1, -1, -1}), "-1,-1,-1");
  EXPECT_EQ(FormatQueryId({12, 3400, -7}), "12,3400,-7");
  EXPECT_EQ(FormatQueryId({INT32_MIN, 0, INT32_MAX}), "-2147483648,0,2147483647");
}

// Spaces and '+' are accepted, text after a word's digits is ignored ("1x" gives 1), an empty word
// gives 0, words past the third are ignored, and values out of range clamp to INT32_MIN or
// INT32_MAX.
TEST(QueryIdText, ParsesLeniently) {
  const struct {
    const char* text;
    int32_t handle, recordCount, tag;
  } rows[] = {
      {"12,3400,-7", 12, 3400, -7},
      {" 5, +6,\t-7", 5, 6, -7},
      {"1x,2y,3z", 1, 2, 3},
      {",,", 0, 0, 0},
      {"1,2,3,4", 1, 2, 3},
      {"-2147483648,2147483647,99999999999", INT32_MIN, INT32_MAX, INT32_MAX},
      {"-99999999999,0,0", INT32_MIN, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<QueryId> parsed = ParseQueryId(row.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->handle, row.handle);
    EXPECT_EQ(parsed->recordCount, row.recordCount);
    EXPECT_EQ(parsed->tag, row.tag);
  }
  // A text with fewer than two commas is refused: "12 34 56" has none, and "," has only one.
  for (const char* malformed : {"", "12", "12,34", "12 34 56", ","}) {
    EXPECT_FALSE(ParseQueryId(malformed)) << malformed;
  }
}

// Empty items are skipped and a non-numeric item gives 0; a list with no items at all gives an
// empty optional.
TEST(FieldList, SplitsAtCommasAndSkipsEmptyItems) {
  EXPECT_EQ(ParseFieldList("1,3,4", 100), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(ParseFieldList(",,2,,5,", 100), (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(ParseFieldList(" 7,-1,x", 100), (std::vector<int32_t>{7, -1, 0}));
  EXPECT_FALSE(ParseFieldList("", 100));
  EXPECT_FALSE(ParseFieldList(",,,", 100));
}

// 100 numbers with a trailing comma fit a limit of 100; adding a 101st is refused, yet a limit of
// 256 takes all 101.
TEST(FieldList, RefusesMoreFieldsThanTheLimit) {
  std::string list;
  for (int i = 0; i < 100; ++i) list += std::to_string(i) + ",";
  ASSERT_TRUE(ParseFieldList(list, 100));
  EXPECT_EQ(ParseFieldList(list, 100)->size(), 100u);
  list += "100";
  EXPECT_FALSE(ParseFieldList(list, 100));
  EXPECT_EQ(ParseFieldList(list, 256)->size(), 101u);
}

}  // namespace
}  // namespace pelloq
