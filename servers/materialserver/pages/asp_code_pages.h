// The code pages a page may name with CODEPAGE=: their iconv names and the charset label the
// Content-Type carries.
#pragma once

#include <optional>
#include <string>

namespace materialserver::pages {

struct PageCodePage {
  int number = 0;  // 0: the server's ANSI code page (no CODEPAGE directive)
  std::string iconvName;
  std::string charset;  // for the Content-Type header
};

// Nullopt for a number this server does not know.
std::optional<PageCodePage> FindCodePage(int number);
// The code page of a page without CODEPAGE=: the server's ANSI code page.
PageCodePage DefaultCodePage();

}  // namespace materialserver::pages
