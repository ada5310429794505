// Texts from outside cleaned for the terminal.
#include "platform/core/terminal_text.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

// Each C0 control, DEL, C1 control and each byte that is not valid UTF-8 becomes ?, except tab,
// which becomes a space. Printable text passes unchanged, including multibyte characters and
// U+00A0.
TEST(TerminalText, ControlCharactersCannotSteerTheTerminal) {
  const struct {
    const char* name;
    std::string utf8;
    std::string shown;
  } rows[] = {
      {"plain", "课文 a.htm", "课文 a.htm"},
      {"escape sequence", "a\x1b[2Jb", "a?[2Jb"},
      {"line breaks", "line\r\nforged", "line??forged"},
      {"tab", "a\tb", "a b"},
      {"delete", "a\x7f", "a?"},
      {"C1 control",
       "a\xC2\x9B"
       "31mb",
       "a?31mb"},                                        // U+009B, the one-character CSI
      {"latin after C1 range", "\xC2\xA0", "\xC2\xA0"},  // U+00A0 is no control
      {"invalid UTF-8",
       "a\xFF"
       "b",
       "a?b"},
      {"NUL", std::string("a\0b", 3), "a?b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TerminalText(row.utf8), row.shown);
  }
}

// ANSI text is converted from the code page before the same cleaning runs. So an undecodable byte
// also ends as ?, and a character whose second byte is 0x5C stays whole.
TEST(TerminalText, AnsiTextsAreDecodedFirst) {
  testing_support::ScopedEnv codePage("QELDA_ANSI_CODEPAGE", std::nullopt);
  EXPECT_EQ(AnsiToTerminalText("\xCC\xE1\xCA\xBE"), "提示");  // GB2312 bytes
  EXPECT_EQ(AnsiToTerminalText("a\x1b[2Jb\tc\r\n"), "a?[2Jb c??");
  EXPECT_EQ(AnsiToTerminalText("a\xFF"), "a?");  // an undecodable byte
  EXPECT_EQ(AnsiToTerminalText("\x95\x5C"
                               "abc"),
            "昞abc");
}

}  // namespace
}  // namespace platform
