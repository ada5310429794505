// Address lists of accounts and trusted peers.
#include "servers/dbserver/address_list.h"

#include <gtest/gtest.h>

namespace dbserver {
namespace {

// Each row parses its list once and checks one address against it. The rows cover a single
// address, prefixes from /0 to /32, an inclusive dash range, a wildcard per octet, and a list
// split by commas, semicolons and tabs. An empty list still parses but holds no address.
TEST(AddressList, MatchesEveryItemForm) {
  const struct {
    const char* list;
    const char* address;
    bool inside;
  } rows[] = {
      {"192.168.1.7", "192.168.1.7", true},
      {"192.168.1.7", "192.168.1.8", false},
      {"192.168.1.0/24", "192.168.1.255", true},
      {"192.168.1.0/24", "192.168.2.0", false},
      {"10.0.0.0/8", "10.255.1.2", true},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"1.2.3.4/32", "1.2.3.4", true},
      {"192.168.1.10-192.168.1.99", "192.168.1.99", true},
      {"192.168.1.10-192.168.1.99", "192.168.1.100", false},
      {"192.168.*.*", "192.168.200.3", true},
      {"192.168.*.*", "192.169.0.1", false},
      {"1.1.1.1, 2.2.2.0/24; 3.3.3.3\t4.4.4.4", "2.2.2.9", true},
      {"1.1.1.1, 2.2.2.0/24; 3.3.3.3\t4.4.4.4", "4.4.4.4", true},
      {"1.1.1.1, 2.2.2.0/24; 3.3.3.3\t4.4.4.4", "5.5.5.5", false},
      {"", "127.0.0.1", false},
  };
  for (const auto& row : rows) {
    // All rows share one test, so the list and address are named in any failure.
    SCOPED_TRACE(std::string(row.list) + " / " + row.address);
    const std::optional<AddressList> list = AddressList::Parse(row.list);
    ASSERT_TRUE(list.has_value());
    const std::optional<uint32_t> address = ParseIpv4(row.address);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(list->Contains(*address), row.inside);
  }
}

// One bad item makes Parse refuse the whole list.
TEST(AddressList, RefusesMalformedItems) {
  for (const char* text : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4/33", "1.2.3.4/", "1.*.3.4",
                           "1.2.3.9-1.2.3.1", "a.b.c.d", "1.2.3.4x", "01234.1.1.1", "1..2.3"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(AddressList::Parse(text).has_value());
  }
  EXPECT_FALSE(ParseIpv4("127.0.0.1 ").has_value());
  EXPECT_FALSE(ParseIpv4("").has_value());
  EXPECT_EQ(ParseIpv4("127.0.0.1"), 0x7f000001u);
}

}  // namespace
}  // namespace dbserver
