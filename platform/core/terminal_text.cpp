// Cleaning texts for the terminal.
#include "platform/core/terminal_text.h"

#include "platform/core/code_page.h"
#include "platform/core/utf8_text.h"

namespace platform {

std::string TerminalText(std::string_view utf8) {
  std::string safe;
  safe.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8Char(utf8, i);
    // C0 controls, DEL and the C1 controls (U+0080 to U+009F, among them the one-character CSI).
    const bool isControl = c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F);
    if (c.codePoint == '\t') {
      safe += ' ';
    } else if (!c.isValid || isControl) {
      safe += '?';
    } else {
      safe.append(utf8.substr(i, c.length));
    }
    i += c.length;
  }
  return safe;
}

std::string AnsiToTerminalText(std::string_view ansi) {
  const std::string codePage = AnsiCodePageName();
  return TerminalText(
      AnsiToUtf8(ansi).value_or(ConvertText(ansi, codePage.c_str(), "UTF-8", Unmappable::kReplace)
                                    .value_or(std::string(ansi.size(), '?'))));
}

}  // namespace platform
