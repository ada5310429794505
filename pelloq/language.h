// The per-object language code: 2 asks for traditional Chinese in Big5, any other value leaves
// texts in GB2312.
#pragma once

#include <cstdint>

namespace pelloq {

inline constexpr int32_t kDefaultLanguage = 1;
inline constexpr int32_t kTraditionalLanguage = 2;

inline bool UsesBig5(int32_t languageCode) { return languageCode == kTraditionalLanguage; }

}  // namespace pelloq
