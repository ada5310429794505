// GB2312<->Big5: the known cells, the byte stepping rules, and the tables checked whole against
// iconv's character sets.
#include "pelloq/gb_big5.h"

#include <gtest/gtest.h>

#include <string>

#include "pelloq/gb_big5_tables.h"
#include "platform/core/code_page.h"

namespace pelloq {
namespace {

std::string Gb(std::string text) {
  GbToBig5(text);
  return text;
}

std::string Big5(std::string text) {
  Big5ToGb(text);
  return text;
}

TEST(GbBig5, KnownCellsConvertBothWays) {
  const struct {
    const char* name;
    std::string gb;
    std::string big5;
  } gbToBig5[] = {
      {"zhong", "\xD6\xD0", "\xA4\xA4"},
      {"guo", "\xB9\xFA", "\xB0\xEA"},
      {"shu", "\xCA\xE9", "\xAE\xD1"},
      {"ideographic space", "\xA1\xA1", "\xA1\x40"},
      {"ideographic comma", "\xA1\xA2", "\xA1\x42"},
      {"full-width zero", "\xA3\xB0", "\xA2\xAF"},
  };
  for (const auto& row : gbToBig5) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Gb(row.gb), row.big5);
  }
  const struct {
    const char* name;
    std::string big5;
    std::string gb;
  } big5ToGb[] = {
      {"guo", "\xB0\xEA", "\xB9\xFA"},
      {"shu", "\xAE\xD1", "\xCA\xE9"},
      {"jian", "\xC0\xCB", "\xBC\xEC"},
      {"zhong", "\xA4\xA4", "\xD6\xD0"},
  };
  for (const auto& row : big5ToGb) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Big5(row.big5), row.gb);
  }
  EXPECT_EQ(Gb("\xD6\xD0\xB9\xFA"), "\xA4\xA4\xB0\xEA");
}

TEST(GbBig5, StepsOverBytesAsThePagesExpect) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"plain ASCII is untouched", "select * from t where a='x';", "select * from t where a='x';"},
      {"ASCII before a pair", "a\xD6\xD0", "a\xA4\xA4"},
      {"pair after an ASCII comma", "\xD6\xD0,\xB9\xFA", "\xA4\xA4,\xB0\xEA"},
      // A lead byte whose neighbour does not qualify moves on one byte and stays as it is.
      {"lead before ASCII",
       "\xD6"
       "a\xD6\xD0",
       "\xD6"
       "a\xA4\xA4"},
      {"lone lead at the end", "ab\xD6", "ab\xD6"},
      {"GBK-only lead is left", "\x81\x40\xD6\xD0", "\x81\x40\xA4\xA4"},
      {"empty", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Gb(row.in), row.out);
  }
  // Big5 trails include 0x40..0x7E, so ASCII letters after a lead byte form a pair.
  EXPECT_EQ(Big5("\xA4\x40"), "\xD2\xBB");  // yi
  EXPECT_EQ(Big5("SELECT 1"), "SELECT 1");
}

// Every cell holds the fallback or a real code of the other set; most characters find one.
TEST(GbBig5, TablesHoldOnlyRealCodes) {
  const auto decodes = [](uint16_t code, const char* set) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return platform::ConvertText(std::string_view(bytes, 2), set, "UTF-8").has_value();
  };
  int hanziMapped = 0;
  for (int row = 0; row < kGbToBig5Rows; ++row) {
    for (int column = 0; column < kGbToBig5Columns; ++column) {
      const uint16_t code = kGbToBig5Table[row][column];
      ASSERT_TRUE(code == 0xA140 || decodes(code, "BIG5")) << row << "," << column;
      if (row >= 0xB0 - 0xA1 && code != 0xA140) ++hanziMapped;
    }
  }
  int big5Mapped = 0;
  for (int row = 0; row < kBig5ToGbRows; ++row) {
    for (int column = 0; column < kBig5ToGbColumns; ++column) {
      const uint16_t code = kBig5ToGbTable[row][column];
      ASSERT_TRUE(code == 0xA1A1 || decodes(code, "GB2312")) << row << "," << column;
      if (code != 0xA1A1) ++big5Mapped;
    }
  }
  // GB2312 has 6763 hanzi; the few without a Big5 form are radicals and rare characters.
  EXPECT_GT(hanziMapped, 6400);
  // Big5 has about 13000 hanzi, of which GB2312's simplified set covers a good half.
  EXPECT_GT(big5Mapped, 6000);
}

// A simplified text survives the trip to traditional and back.
TEST(GbBig5, CommonTextRoundTrips) {
  const std::string utf8 = "用户密码错误请注意大小写重新输入检索数据库服务器";
  const std::string gb = platform::ConvertText(utf8, "UTF-8", "GB2312").value();
  const std::string big5 = Gb(gb);
  EXPECT_EQ(platform::ConvertText(big5, "BIG5", "UTF-8").value(),
            "用戶密碼錯誤請注意大小寫重新輸入檢索數據庫服務器");
  EXPECT_EQ(Big5(big5), gb);
}

}  // namespace
}  // namespace pelloq
