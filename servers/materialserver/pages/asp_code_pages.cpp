// The table of known code pages.
#include "servers/materialserver/pages/asp_code_pages.h"

#include "platform/core/code_page.h"

namespace materialserver::pages {
namespace {

struct KnownCodePage {
  int number;
  const char* iconvName;
  const char* charset;
};

// FindCodePage searches this table linearly by number. iconvName is for converting text, and
// charset is the label written into Content-Type.
constexpr KnownCodePage kCodePages[] = {
    {936, "GBK", "GBK"},
    {20936, "GB2312", "GB2312"},
    {54936, "GB18030", "GB18030"},
    {950, "BIG5", "Big5"},
    {65001, "UTF-8", "utf-8"},
    {1252, "CP1252", "windows-1252"},
    {28591, "ISO-8859-1", "ISO-8859-1"},
    {20127, "ASCII", "us-ascii"},
    {932, "CP932", "Shift_JIS"},
    {949, "CP949", "EUC-KR"},
};

}  // namespace

std::optional<PageCodePage> FindCodePage(int number) {
  for (const KnownCodePage& known : kCodePages)
    if (known.number == number) return PageCodePage{known.number, known.iconvName, known.charset};
  return std::nullopt;
}

PageCodePage DefaultCodePage() {
  // Number 0 marks a page without CODEPAGE=. The ANSI name is used both for iconv and as the
  // charset label.
  const std::string ansi = platform::AnsiCodePageName();
  return PageCodePage{0, ansi, ansi};
}

}  // namespace materialserver::pages
