// The ANSI code page: the one setting for texts the suite shares with other systems (member names
// and the description file inside packages, narrowed automation strings). Conversions go through
// iconv. The default is GB18030, which reads and writes every CP936 character with the same bytes
// and maps every two-byte sequence, so text widened from ANSI and narrowed again comes back
// unchanged. QELDA_ANSI_CODEPAGE names another iconv code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kAnsiCodePageVariable = "QELDA_ANSI_CODEPAGE";
inline constexpr const char* kDefaultAnsiCodePage = "GB18030";

// The iconv name of the ANSI code page in effect for this process.
std::string AnsiCodePageName();

// What a conversion does with a character the target cannot hold.
enum class Unmappable {
  kFail,     // the whole conversion fails (file names: never write a wrong name)
  kReplace,  // the character becomes '?' (automation strings, as the platform's narrowing does)
};

// ANSI bytes to UTF-8. Fails (nullopt) on bytes that are not valid in the code page.
std::optional<std::string> AnsiToUtf8(std::string_view ansi);
// UTF-8 to ANSI bytes. Invalid UTF-8 always fails.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8,
                                      Unmappable unmappable = Unmappable::kFail);
// ANSI bytes to UTF-16 code units. Invalid bytes fail with kFail, become U+FFFD with kReplace.
std::optional<std::u16string> AnsiToUtf16(std::string_view ansi,
                                          Unmappable unmappable = Unmappable::kFail);
// UTF-16 code units to ANSI bytes; unpaired surrogates count as unmappable.
std::optional<std::string> Utf16ToAnsi(std::u16string_view utf16,
                                       Unmappable unmappable = Unmappable::kFail);

// Conversions between two named iconv code pages (for example GB2312 and BIG5).
std::optional<std::string> ConvertText(std::string_view bytes, const char* fromCode,
                                       const char* toCode,
                                       Unmappable unmappable = Unmappable::kFail);

// The byte length of each character of ANSI text, in order; they add up to ansi.size(). Texts are
// taken apart on these boundaries, never on single bytes: in GBK the second byte of a two-byte
// character may be an ASCII byte such as '\\' (0x5C) or a letter. A byte that begins no valid
// character of the code page counts as a character of its own.
std::vector<size_t> AnsiCharacterLengths(std::string_view ansi);

// A text file read from outside: UTF-8 when its bytes are valid UTF-8 (a leading BOM is dropped),
// else decoded from the ANSI code page (bytes it cannot decode become U+FFFD). Returns UTF-8.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace platform
