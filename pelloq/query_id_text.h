// The texts a page uses for a query and its fields: a QueryId as "handle,recordCount,tag", and a
// field list as comma-separated field numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tesslink/tesslink.h"

namespace pelloq {

// The three words in signed decimal, joined by commas, handle first.
std::string FormatQueryId(const QueryId& queryId);

// The inverse of FormatQueryId, as lenient as pages have always relied on: the text needs two
// commas; each part is read as a number (leading blanks, a sign, digits, anything after ignored,
// no digits giving 0). Fails (nullopt) when a comma is missing.
std::optional<QueryId> ParseQueryId(std::string_view text);

// The field numbers of a field list; empty items between commas are skipped. Fails (nullopt)
// when the list names no field or more than `maxFields`.
std::optional<std::vector<int32_t>> ParseFieldList(std::string_view text, size_t maxFields);

// A decimal number read as the C library's atoi reads it, saturated to the range of int32_t.
int32_t ReadLenientNumber(std::string_view text);

}  // namespace pelloq
