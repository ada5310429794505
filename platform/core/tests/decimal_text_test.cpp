// Decimal integers read from stored text.
#include "platform/core/decimal_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Each row pairs an input with the int32 it must give, or nullopt when it must be refused. The
// accepted form is optional spaces, at most one sign, then decimal digits, then optional spaces. A
// tab is not a blank here, so "\t5" is refused.
TEST(DecimalText, ReadsSignedDecimalWithBlanksAroundAndNothingElse) {
  const struct {
    const char* name;
    std::string_view text;
    // The two one-past rows pin the range to exactly INT32_MIN..INT32_MAX, so the negative side
    // takes one more value than the positive. The NUL row builds its string_view with length 3, so
    // the NUL and the 2 after it reach the parser and are refused.
    std::optional<int32_t> value;
  } rows[] = {
      {"plain", "42", 42},
      {"zero", "0", 0},
      {"leading zeros", "007", 7},
      {"minus", "-3", -3},
      {"plus", "+3", 3},
      {"blanks around", "  12 ", 12},
      {"largest", "2147483647", INT32_MAX},
      {"smallest", "-2147483648", INT32_MIN},
      {"one past largest", "2147483648", std::nullopt},
      {"one past smallest", "-2147483649", std::nullopt},
      {"empty", "", std::nullopt},
      {"only blanks", "   ", std::nullopt},
      {"only a sign", "+", std::nullopt},
      {"two signs", "+-5", std::nullopt},
      {"double plus", "++5", std::nullopt},
      {"blank inside", "1 2", std::nullopt},
      {"blank after sign", "- 2", std::nullopt},
      {"tab", "\t5", std::nullopt},
      {"trailing letters", "12ab", std::nullopt},
      {"hexadecimal", "0x10", std::nullopt},
      {"fraction", "1.5", std::nullopt},
      {"NUL inside",
       std::string_view("1\0"
                        "2",
                        3),
       std::nullopt},
  };
  for (const auto& row : rows) {
    // SCOPED_TRACE tags any failing expectation with the row name, so the single loop still
    // reports each case on its own.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseDecimalInt32(row.text), row.value);
  }
}

}  // namespace
}  // namespace platform
