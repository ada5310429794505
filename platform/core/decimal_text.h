// Whole numbers stored as text by the programs (registry values, settings): decimal only, as
// the original programs' integer conversion reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The value of decimal text with at most one sign ('+' or '-') and blanks around it. nullopt for
// empty text, any other character, or a value outside int32_t.
std::optional<int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace platform
