// Letter case of names that come from Windows: ASCII letters fold and compare without case, every
// other byte or code unit exactly. Independent of the process locale, so a name compares the same
// under every LANG.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

template <typename CharT>
constexpr CharT ToLowerAscii(CharT c) {
  return c >= CharT('A') && c <= CharT('Z') ? static_cast<CharT>(c - CharT('A') + CharT('a')) : c;
}

template <typename CharT>
constexpr CharT ToUpperAscii(CharT c) {
  return c >= CharT('a') && c <= CharT('z') ? static_cast<CharT>(c - CharT('a') + CharT('A')) : c;
}

inline std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return ToLowerAscii(c); });
  return lower;
}

inline std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return ToUpperAscii(c); });
  return upper;
}

inline std::u16string ToLowerAscii(std::u16string_view text) {
  std::u16string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char16_t c) { return ToLowerAscii(c); });
  return lower;
}

inline std::u16string ToUpperAscii(std::u16string_view text) {
  std::u16string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char16_t c) { return ToUpperAscii(c); });
  return upper;
}

// Equal when they have the same length and differ at most in the case of ASCII letters. A UTF-16
// text may be compared with an ASCII one (each byte one code unit).
template <typename CharA, typename CharB>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<CharA> a,
                                       std::basic_string_view<CharB> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    using Unit = std::conditional_t<sizeof(CharA) == 1, unsigned char, char16_t>;
    using UnitB = std::conditional_t<sizeof(CharB) == 1, unsigned char, char16_t>;
    const char32_t left = static_cast<Unit>(ToLowerAscii(a[i]));
    const char32_t right = static_cast<UnitB>(ToLowerAscii(b[i]));
    if (left != right) return false;
  }
  return true;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase<char, char>(a, b);
}
constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsIgnoringAsciiCase<char16_t, char16_t>(a, b);
}
constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase<char16_t, char>(a, b);
}

// Byte-wise (code-unit-wise, unsigned) order of the texts with ASCII letters lower-cased: the
// order of strcasecmp in the C locale. A strict weak order, usable as a map's comparator.
template <typename CharT>
constexpr bool LessIgnoringAsciiCase(std::basic_string_view<CharT> a,
                                     std::basic_string_view<CharT> b) {
  using Unit = std::conditional_t<sizeof(CharT) == 1, unsigned char, char16_t>;
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const Unit left = static_cast<Unit>(ToLowerAscii(a[i]));
    const Unit right = static_cast<Unit>(ToLowerAscii(b[i]));
    if (left != right) return left < right;
  }
  return a.size() < b.size();
}

constexpr bool LessIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return LessIgnoringAsciiCase<char>(a, b);
}
constexpr bool LessIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return LessIgnoringAsciiCase<char16_t>(a, b);
}

// A comparator for ordered containers keyed by names that ignore ASCII case.
struct AsciiCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return LessIgnoringAsciiCase(a, b);
  }
};

}  // namespace platform
