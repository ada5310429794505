// The listing grammar, checked by reading replies back the way the viewer's network folder does.
#include "servers/materialserver/network_folder/listing_reply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/code_page.h"
#include "servers/materialserver/network_folder/demo_seed.h"
#include "servers/materialserver/tests/fixed_random.h"
#include "testing/temp_dir.h"

namespace materialserver {
namespace {

using Kind = ListingEntry::Kind;

// Dereferences the conversion result, assuming every test string converts.
std::string Ansi(const std::string& utf8) { return *platform::Utf8ToAnsi(utf8); }

// The viewer's reading of a reply: the text 6 characters after the first "#body" up to "#end##",
// cut at "$"; items under 3 characters ignored; a running name carried from item to item.
std::vector<ListingEntry> ReadLikeTheViewer(const std::string& reply) {
  std::vector<ListingEntry> entries;
  const size_t body = reply.find("#body");
  const size_t end = reply.find("#end##");
  // Returns nothing when either mark is missing or the end mark starts before the body text would.
  // The 6 skips "#body" and the '$' after it.
  if (body == std::string::npos || end == std::string::npos || body + 6 > end) return entries;
  const std::string listing = reply.substr(body + 6, end - body - 6);
  std::string name;
  // `<=` lets a last item with no closing '$' still be read. `std::min` turns npos into the end of
  // the text.
  for (size_t start = 0; start <= listing.size();) {
    const size_t dollar = std::min(listing.find('$', start), listing.size());
    std::string item = listing.substr(start, dollar - start);
    start = dollar + 1;
    // Skips short items, such as the empty ones before the first '$' and after the last one.
    if (item.size() < 3) continue;
    // The "dir=" value up to the first ';' becomes the running name.
    if (item.find("dir=") != std::string::npos && item.find(';') != std::string::npos) {
      const size_t from = item.find("dir=") + 4;
      name = item.substr(from, item.find(';') - from);
    }
    // A name of "false" adds no folder. This is why the store refuses folders and users named
    // "false".
    if (name != "false") entries.push_back({Kind::kFolder, *platform::AnsiToUtf8(name), ""});
    item.erase(0, item.find(';') == std::string::npos ? 0 : item.find(';') + 1);
    // After the first ';' is cut off, the next '=' value up to ';' (the "pkg=" field) replaces the
    // running name.
    if (item.find('=') != std::string::npos && item.find(';') != std::string::npos) {
      const size_t from = item.find('=') + 1;
      name = item.substr(from, item.find(';') - from);
    }
    item.erase(0, item.find(';') == std::string::npos ? 0 : item.find(';') + 1);
    // What is left after the second ';' is the location. For "dir=语文;pkg=false;url=" it is empty
    // and the name is "false", so only the folder is added.
    if (item.find("url=") != std::string::npos) item = item.substr(item.find("url=") + 4);
    if (name != "false" && !item.empty())
      entries.push_back(
          {Kind::kMaterial, *platform::AnsiToUtf8(name), *platform::AnsiToUtf8(item)});
  }
  return entries;
}

TEST(ListingReply, WritesOneItemPerEntryInTheAnsiCodePage) {
  const std::optional<std::string> reply = FormatListingReply(
      {{Kind::kFolder, "语文", ""}, {Kind::kMaterial, "春晓", "/materials/chunxiao.pkg"}},
      "127.0.0.1:8080");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, "#body$dir=" + Ansi("语文") + ";pkg=false;url=$dir=false;pkg=" + Ansi("春晓") +
                        ";url=http://127.0.0.1:8080/materials/chunxiao.pkg$#end##");
  EXPECT_EQ(Ansi("语文"), "\xd3\xef\xce\xc4");  // GBK bytes, as the viewer's code page has them
  // An empty listing still carries both marks.
  EXPECT_EQ(*FormatListingReply({}, "h"), "#body$#end##");
}

TEST(ListingReply, ReadsBackAsTheSameEntries) {
  const struct {
    const char* name;
    std::vector<ListingEntry> entries;
  } rows[] = {
      {"empty", {}},
      {"one folder", {{Kind::kFolder, "语文", ""}}},
      {"one material", {{Kind::kMaterial, "静夜思", "http://h/a.pkg"}}},
      {"folders then materials",
       {{Kind::kFolder, "A", ""},
        {Kind::kFolder, "古诗", ""},
        {Kind::kMaterial, "B", "http://h/b.pkg"},
        {Kind::kMaterial, "校园里的春天", "http://h/materials/sample.pkg"}}},
      {"names with = & and blanks",
       {{Kind::kFolder, "a=b & c", ""}, {Kind::kMaterial, "x = y", "http://h/x.pkg?a=1;b=2&c"}}},
      {"a one-character name", {{Kind::kFolder, "X", ""}, {Kind::kMaterial, "Y", "http://h/y"}}},
  };
  // These locations are already absolute, so they must come back unchanged. The one-character
  // names show the 3-byte minimum applies to whole items, not to names.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string> reply = FormatListingReply(row.entries, "h");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(ReadLikeTheViewer(*reply), row.entries);
  }
}

TEST(ListingReply, NoListingReplyHasNoBodyMark) {
  // Without "#body" the reader finds no entries, so a refusal can never be read as an empty
  // folder.
  const std::string reply = FormatNoListing("wrong user name or password");
  EXPECT_EQ(reply.find("#body"), std::string::npos);
  EXPECT_TRUE(ReadLikeTheViewer(reply).empty());
}

// tests/demo_root_listing.txt is the demo user's root listing as the server sends it (GBK bytes):
// a reply the viewer's parser can be checked against.
TEST(ListingReply, DemoRootListingMatchesTheCheckedInSample) {
  // The demo data is seeded into an in-memory store and a temporary served folder.
  FavouritesStore store(":memory:");
  FixedRandom random;
  testing_support::TempDir served;
  SeedDemo(store, "pw", std::nullopt, served.Path(), random);
  const std::optional<std::vector<ListingEntry>> root =
      store.List(*store.FindUser(kDemoUser), std::nullopt);
  ASSERT_TRUE(root.has_value());
  const std::optional<std::string> reply = FormatListingReply(*root, "127.0.0.1:8080");
  ASSERT_TRUE(reply.has_value());
  // The reply must match the checked-in file byte for byte.
  EXPECT_EQ(*reply,
            testing_support::ReadFileBytes(MATERIALSERVER_TEST_DATA "/demo_root_listing.txt"));
  // The expected entries get the same host prefix the formatter adds to root-relative locations;
  // absolute ones stay as they are.
  std::vector<ListingEntry> shown = *root;
  for (ListingEntry& entry : shown)
    if (entry.location.starts_with('/')) entry.location = "http://127.0.0.1:8080" + entry.location;
  EXPECT_EQ(ReadLikeTheViewer(*reply), shown);
}

}  // namespace
}  // namespace materialserver
