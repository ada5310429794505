// Readable messages for the codes the client library and the server return.
#pragma once

#include <cstdint>
#include <string>

namespace tesscli {

enum class Language { kEnglish, kChinese };

// Chinese when LC_ALL, LC_MESSAGES or LANG (the first one set) names a zh locale.
Language LanguageFromEnvironment();

// The message for a negative result: the server's refusal codes -5000 to -5018, the generic -1
// and the transport codes -10 to -15; any other code is named by its number. UTF-8.
std::string MessageForCode(int32_t code, Language language);

}  // namespace tesscli
