// Taking pages apart, building their scripts and reading form texts: the pieces without a script
// engine.
#include <gtest/gtest.h>

#include "servers/materialserver/pages/asp_form_values.h"
#include "servers/materialserver/pages/asp_item_assignment.h"
#include "servers/materialserver/pages/asp_page_parser.h"
#include "servers/materialserver/pages/asp_page_script.h"

namespace materialserver::pages {
namespace {

using Kind = PageChunk::Kind;

TEST(PageParser, SplitsTextExpressionsAndStatementsWithTheirLines) {
  const ParsedPage page =
      ParsePage("<%@ LANGUAGE=\"JScript\" CODEPAGE=936 %>\r\n<p>\n<%= a %>x<%\nb();\n%>\n</p>");
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.language, "JScript");
  EXPECT_EQ(page.codePage, 936);
  ASSERT_EQ(page.chunks.size(), 5u);
  EXPECT_EQ(page.chunks[0].kind, Kind::kText);
  EXPECT_EQ(page.chunks[0].bytes, "\r\n<p>\n");
  EXPECT_EQ(page.chunks[1].kind, Kind::kExpression);
  EXPECT_EQ(page.chunks[1].bytes, " a ");
  EXPECT_EQ(page.chunks[1].line, 3);
  EXPECT_EQ(page.chunks[3].kind, Kind::kStatements);
  EXPECT_EQ(page.chunks[3].line, 3);
  EXPECT_EQ(page.chunks[4].bytes, "\n</p>");
  EXPECT_EQ(page.chunks[4].line, 5);
}

// Keys match without case, values may be single quoted, double quoted or bare, blanks may surround
// the equals sign, and keys other than LANGUAGE and CODEPAGE leave both fields empty. Plain text
// before the directive block is allowed.
TEST(PageParser, DirectiveForms) {
  const struct {
    const char* name;
    const char* page;
    std::optional<std::string> language;
    std::optional<int> codePage;
  } rows[] = {
      {"none", "x", std::nullopt, std::nullopt},
      {"single quotes, lower case", "<%@ language='VBScript' %>", "VBScript", std::nullopt},
      {"bare words, other keys ignored", "<%@ ENABLESESSIONSTATE=False CODEPAGE=65001 %>",
       std::nullopt, 65001},
      {"blanks around =", "<%@LANGUAGE = JavaScript%>", "JavaScript", std::nullopt},
      {"after plain text", "\n\n<%@ CODEPAGE=\"950\" %>", std::nullopt, 950},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ParsedPage page = ParsePage(row.page);
    EXPECT_EQ(page.error, "");
    EXPECT_EQ(page.language, row.language);
    EXPECT_EQ(page.codePage, row.codePage);
  }
}

TEST(PageParser, MalformedPagesNameTheLine) {
  const struct {
    const char* name;
    const char* page;
    const char* error;
    int line;
  } rows[] = {
      {"unclosed block", "a\nb\n<% x = 1;\n", "a <% block is not closed with %>", 3},
      {"empty expression", "\n<%=  %>", "a <%= %> block holds no expression", 2},
      {"second directive block", "<%@ CODEPAGE=936 %>\n<%@ LANGUAGE=JScript %>",
       "a page has one <%@ %> directive block", 2},
      {"directive after script", "<% x() %>\n<%@ CODEPAGE=936 %>",
       "the <%@ %> directive block must come before the script", 2},
      {"code page not a number", "<%@ CODEPAGE=gbk %>",
       "CODEPAGE must be a code page number, not \"gbk\"", 1},
      {"value without quote end", "<%@ LANGUAGE=\"JScript %>",
       "the value of LANGUAGE has no closing quote", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ParsedPage page = ParsePage(row.page);
    EXPECT_EQ(page.error, row.error);
    EXPECT_EQ(page.errorLine, row.line);
  }
}

// The last text chunk keeps the lead byte and its 0x5C trail byte together, so the parser must
// step over two-byte characters rather than reading each byte on its own.
TEST(PageParser, GbkTextIsNotCutInsideCharacters) {
  // 春 is B4 BA and 表 is B1 ED; 0x5C and 0x7C trail bytes must not disturb the delimiters.
  const std::string page = "\xB4\xBA<%= \"\xB1\xED\" %>\x95\x5C";
  const ParsedPage parsed = ParsePage(page);
  ASSERT_EQ(parsed.chunks.size(), 3u);
  EXPECT_EQ(parsed.chunks[0].bytes, "\xB4\xBA");
  EXPECT_EQ(parsed.chunks[1].bytes, " \"\xB1\xED\" ");
  EXPECT_EQ(parsed.chunks[2].bytes, "\x95\x5C");
}

TEST(PageScript, KeepsTextBlocksAsBytesAndMapsLinesBack) {
  const ParsedPage page = ParsePage("<p>\n\n<% var a = 1; // note\n%><%= a\n%>\n<% b(); %>");
  const PageScript script = BuildPageScript(page, "GBK");
  ASSERT_EQ(script.error, "");
  ASSERT_EQ(script.blocks.size(), 2u);
  EXPECT_EQ(script.blocks[0], "<p>\n\n");
  // Each block ends its line, so the comment cannot swallow the write after it.
  EXPECT_EQ(script.source,
            "Response.WriteBlock(0);\n var a = 1; // note\n\nResponse.Write( a\n\n);"
            "Response.WriteBlock(1);\n b(); \n");
  // Script lines back to page lines: the statement block starts on page line 3.
  EXPECT_EQ(script.PageLineOf(2), 3);
  EXPECT_EQ(script.PageLineOf(4), 4);
  EXPECT_EQ(script.PageLineOf(7), 6);
  EXPECT_EQ(script.PageLineOf(99), 0);
}

TEST(PageScript, CodeThatIsNotTextInTheCodePageIsRefused) {
  const ParsedPage page = ParsePage("\n<% var s = \"\xFF\xFF\"; %>");
  const PageScript script = BuildPageScript(page, "UTF-8");
  EXPECT_EQ(script.error, "the script is not text in the page's code page (UTF-8)");
  EXPECT_EQ(script.errorLine, 2);
}

// Names are percent-decoded like values, so n%61me is found as name. The names x and X fold into
// one entry, with values joined by a comma and blank in their order in the text. A pair without an
// equals sign and an empty value both read as "". Escapes that are not two hex digits stay as
// written, and the empty piece between && adds nothing.
TEST(FormValues, DecodesPairsAndLooksNamesUpWithoutCase) {
  const FormValues values =
      FormValues::Parse("user=%B4%BA&x=a+b&X=c&empty=&flag&bad=%G1%4&&n%61me=v%3D1");
  EXPECT_EQ(values.Get("USER"), "\xB4\xBA");
  EXPECT_EQ(values.Get("x"), "a b, c");
  EXPECT_EQ(values.Get("empty"), "");
  EXPECT_EQ(values.Get("flag"), "");
  EXPECT_EQ(values.Get("bad"), "%G1%4");
  EXPECT_EQ(values.Get("name"), "v=1");
  EXPECT_EQ(values.Get("missing"), std::nullopt);
}

// Every repeat of the name a counts as its own pair against the cap, and the trailing & adds no
// pair, so exactly kMaxPairs survive.
TEST(FormValues, DropsPairsPastTheCap) {
  std::string text;
  for (size_t i = 0; i < FormValues::kMaxPairs + 5; ++i) text += "a=1&";
  EXPECT_EQ(FormValues::Parse(text).Pairs().size(), FormValues::kMaxPairs);
}

// Only a call to a listed collection that is followed by an assignment, a compound assignment or
// an increment is rewritten. Comparisons (==) and arrows (=>) stay calls, and so do names that are
// longer or reached through a member. Strings, comments and regular expression literals are
// skipped, and a slash after a value is read as division. An unclosed call is left alone, and
// newlines inside the brackets are kept, so the script keeps its line count.
TEST(ItemAssignment, AssignmentsToCollectionsBecomeAssignmentsToTheirContents) {
  constexpr std::string_view kCollections[] = {"Session", "Response.Cookies"};
  const struct {
    const char* name;
    const char* script;
    const char* rewritten;
  } rows[] = {
      {"assignment", "Session(\"user\") = name;", "Session.Contents[\"user\"] = name;"},
      {"no blanks", "Session('n')=1", "Session.Contents['n']=1"},
      {"compound and increment", "Session(k) += 2; Session(k)++;",
       "Session.Contents[k] += 2; Session.Contents[k]++;"},
      {"dotted collection", "Response.Cookies(\"lang\") = \"zh\"",
       "Response.Cookies.Contents[\"lang\"] = \"zh\""},
      {"nested call in the name", "Session(f(a, (b))) = 1", "Session.Contents[f(a, (b))] = 1"},
      {"read stays a call", "var u = Session(\"user\"); if (Session(\"n\") == 1) x();",
       "var u = Session(\"user\"); if (Session(\"n\") == 1) x();"},
      {"arrow is no assignment", "Session(a) => 1", "Session(a) => 1"},
      {"inside a string", "Response.Write(\"Session(1) = 2\")",
       "Response.Write(\"Session(1) = 2\")"},
      {"inside comments", "// Session(1) = 2\n/* Session(1) = 2 */",
       "// Session(1) = 2\n/* Session(1) = 2 */"},
      {"inside a regular expression", "var r = /Session(1) = 2/; Session(1) = 2",
       "var r = /Session(1) = 2/; Session.Contents[1] = 2"},
      {"quote in a regular expression", "s.replace(/\"/g, 'x'); Session(1) = 2",
       "s.replace(/\"/g, 'x'); Session.Contents[1] = 2"},
      {"division is no regular expression", "a = b / 2; Session(1) = c / 3",
       "a = b / 2; Session.Contents[1] = c / 3"},
      {"other names", "MySession(1) = 2; x.Session(1) = 2", "MySession(1) = 2; x.Session(1) = 2"},
      {"unclosed", "Session(1 = 2", "Session(1 = 2"},
      {"lines kept", "Session(\n\"a\"\n) = 1", "Session.Contents[\n\"a\"\n] = 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RewriteItemAssignments(row.script, kCollections), row.rewritten);
  }
}

// Names must match exactly, case included. Blanks around a value are trimmed and surrounding
// double quotes are removed. A cookie without an equals sign is not found, and neither is any name
// in an empty header.
TEST(FormValues, FindsCookiesByTheirExactName) {
  const std::string header = "a=1; QELDA_SESSION=abc ;  lang=\"zh\"; qelda_session=other; flag";
  EXPECT_EQ(FindCookie(header, "QELDA_SESSION"), "abc");
  EXPECT_EQ(FindCookie(header, "qelda_session"), "other");
  EXPECT_EQ(FindCookie(header, "lang"), "zh");
  EXPECT_EQ(FindCookie(header, "flag"), std::nullopt);
  EXPECT_EQ(FindCookie(header, "b"), std::nullopt);
  EXPECT_EQ(FindCookie("", "a"), std::nullopt);
}

}  // namespace
}  // namespace materialserver::pages
