// Cleaning texts for the terminal.
#include "platform/core/terminal_text.h"

#include "platform/core/code_page.h"

namespace platform {

std::string TerminalText(std::string_view utf8) {
  const std::string valid = IsValidUtf8(utf8)
                                ? std::string(utf8)
                                : ConvertText(utf8, "UTF-8", "UTF-8", Unmappable::kReplace)
                                      .value_or(std::string(utf8.size(), '?'));
  std::string safe;
  safe.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    // The C1 controls are the two-byte sequences C2 80 to C2 9F.
    const bool isC1 = byte == 0xC2 && i + 1 < valid.size() &&
                      static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(valid[i + 1]) <= 0x9F;
    if (byte == '\t') {
      safe += ' ';
    } else if (byte < 0x20 || byte == 0x7F || isC1) {
      safe += '?';
      if (isC1) ++i;
    } else {
      safe += valid[i];
    }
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
