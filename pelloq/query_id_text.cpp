// Formatting and parsing of QueryID texts and field lists.
#include "pelloq/query_id_text.h"

#include <limits>

namespace pelloq {
namespace {

// The same six characters as the C library's isspace in the default locale; only these are skipped
// before a number.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Writes the three words in that order, so the default {-1,-1,-1} becomes "-1,-1,-1" and
// ParseQueryId reads it back unchanged.
std::string FormatQueryId(const QueryId& queryId) {
  return std::to_string(queryId.handle) + ',' + std::to_string(queryId.recordCount) + ',' +
         std::to_string(queryId.tag);
}

int32_t ReadLenientNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The magnitude saturates one past INT32_MAX, so that INT32_MIN itself can be read.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  // Stops at the first non-digit, so " -12ab" gives -12 and "abc" gives 0. Capping at each step
  // keeps magnitude from overflowing int64 on long runs of digits.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // Only the positive side can exceed int32: 99999999999 caps at 2147483648 and is returned as
  // 2147483647, while -99999999999 gives INT32_MIN exactly.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

std::optional<QueryId> ParseQueryId(std::string_view text) {
  const size_t first = text.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  QueryId queryId;
  queryId.handle = ReadLenientNumber(text.substr(0, first));
  queryId.recordCount = ReadLenientNumber(text.substr(first + 1, second - first - 1));
  // The tag takes the whole rest of the text, so "1,2,3,4" yields tag 3 because reading stops at
  // the third comma.
  queryId.tag = ReadLenientNumber(text.substr(second + 1));
  return queryId;
}

std::optional<std::vector<int32_t>> ParseFieldList(std::string_view text, size_t maxFields) {
  std::vector<int32_t> fields;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (!item.empty()) {
      // Checked before the push, so exactly maxFields items pass and one more fails; "1,,3," gives
      // [1,3].
      if (fields.size() == maxFields) return std::nullopt;
      fields.push_back(ReadLenientNumber(item));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (fields.empty()) return std::nullopt;
  return fields;
}

}  // namespace pelloq
