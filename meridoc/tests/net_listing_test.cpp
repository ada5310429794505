// Listing replies of the material server as a table, and the addresses the viewer sends.
#include <gtest/gtest.h>

#include "meridoc/net_listing.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "platform/core/code_page.h"

namespace meridoc {

void PrintTo(const NetEntry& entry, std::ostream* out) {
  *out << static_cast<int>(entry.icon) << ' ' << entry.name.toStdString() << ' '
       << entry.location.toStdString();
}

namespace {

NetEntry Folder(const char* name) { return {EntryIcon::kFolder, QString::fromUtf8(name), {}}; }
NetEntry Material(const char* name, const char* location) {
  return {EntryIcon::kMaterial, QString::fromUtf8(name), QString::fromUtf8(location)};
}

TEST(ParseListing, RepliesAsTheServerSendsThem) {
  const struct {
    const char* name;
    const char* reply;
    std::vector<NetEntry> entries;
  } rows[] = {
      {"folder then material",
       "#body $dir=语文;m=false;url=$dir=false;m=春晓;url=http://s/p/a.pkg$#end##",
       {Folder("语文"), Material("春晓", "http://s/p/a.pkg")}},
      {"the key of the material field may have any name",
       "#body $dir=false;title=B;url=http://s/b.pkg$#end##",
       {Material("B", "http://s/b.pkg")}},
      {"folder and material both false adds nothing",
       "#body $dir=false;m=false;url=http://s/x.pkg$#end##",
       {}},
      {"a material without location is left out", "#body $dir=false;m=B;url=$#end##", {}},
      {"items under three characters are ignored",
       "#body $ab$$x$dir=A;m=false;url=$#end##",
       {Folder("A")}},
      {"one item holds a folder and a material",
       "#body $dir=A;m=B;url=http://s/b.pkg$#end##",
       {Folder("A"), Material("B", "http://s/b.pkg")}},
      {"no #end## gives no listing", "#body $dir=A;m=false;url=$", {}},
      {"no #body gives no listing", "$dir=A;m=false;url=$#end##", {}},
      {"text outside the markers is not read",
       "dir=X;m=Y;url=z #body $dir=A;m=false;url=$#end## $dir=C;m=D;url=e",
       {Folder("A")}},
      {"the one character after #body is skipped",
       "#bodyXdir=A;m=false;url=$#end##",
       {Folder("A")}},
      // An item without "dir=" keeps the name of the item before it, for its folder and its
      // material alike.
      {"a name is carried to the next item",
       "#body $dir=false;m=B;url=http://s/b.pkg$k=C;url=http://s/c.pkg$#end##",
       {Material("B", "http://s/b.pkg"), Folder("B"), Material("B", "http://s/c.pkg")}},
      {"a field without its name leaves no entry without a name",
       "#body $dir=;m=;url=http://s/x.pkg$#end##",
       {}},
      {"location keeps its own semicolons and dollars cut items",
       "#body $dir=false;m=B;url=http://s/b.asp?a=1;b=2$#end##",
       {Material("B", "http://s/b.asp?a=1;b=2")}},
      {"names with blanks and ampersands",
       "#body $dir=a & b;m=false;url=$dir=false;m=c d;url=http://s/c%20d.pkg$#end##",
       {Folder("a & b"), Material("c d", "http://s/c%20d.pkg")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseListing(QString::fromUtf8(row.reply)), row.entries);
  }
}

TEST(ParseListing, ReadsRepliesInTheAnsiCodePage) {
  testing::UserRootFixture root;
  const std::string ansi =
      *platform::ConvertText("#body $dir=数学;m=false;url=$#end##", "UTF-8", "GB18030");
  EXPECT_EQ(ParseListing(DecodeReply(QByteArray::fromStdString(ansi))),
            std::vector<NetEntry>{Folder("数学")});
}

TEST(NetFolderAddresses, NamesAndPasswordsArePercentEncodedAnsiBytes) {
  testing::UserRootFixture root;
  const NetFolderAddresses addresses(QStringLiteral("127.0.0.5:8080"), QStringLiteral("王 a&b#c"),
                                     QStringLiteral("p&w=1 #"));
  // 王 is CD F5 in the ANSI code page.
  EXPECT_EQ(addresses.FolderBase(),
            "http://127.0.0.5:8080/qumax/collect/GetPkg.asp?Username=%CD%F5%20a%26b%23c");
  EXPECT_EQ(addresses.RootRequest(), addresses.FolderBase() + "&Password=p%26w%3D1%20%23");
  EXPECT_EQ(addresses.FolderRequest(QStringLiteral("语文/1&2")),
            addresses.FolderBase() + "&dirname=%D3%EF%CE%C4%2F1%262");
  EXPECT_FALSE(addresses.FolderBase().contains("Password"));
}

}  // namespace
}  // namespace meridoc
