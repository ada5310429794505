// The Chinese messages for the database server's refusal codes, as plain text and as the small
// HTML page that scripts show to the visitor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelloq {

// The recordset's own failure code for the bulk reads; it has a message of its own.
inline constexpr int32_t kReadFailed = -7001;

// The message for `code` in UTF-8; unknown codes (every code of 0 or more, the client library's
// transport codes) get the message that the server is not reachable.
std::string_view ErrorMessageUtf8(int32_t code);

// The message as GB2312 bytes, or Big5 when the language code asks for it.
std::string ErrorMessageBytes(int32_t code, int32_t languageCode);

// The whole HTML error page around the message, with the charset the language code selects.
std::string ErrorPageBytes(int32_t code, int32_t languageCode);

}  // namespace pelloq
