// IPv4 address lists: the UserIp field of an account and the server's trusted administration peers.
// Items are separated by commas, semicolons or blanks; each is one address ("192.168.1.7"),
// a prefix ("192.168.1.0/24"), a range ("192.168.1.10-192.168.1.99") or an address with "*" for
// whole octets ("192.168.*.*").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbserver {

// A dotted IPv4 text as a host-order number; nullopt unless it is exactly four decimal octets.
std::optional<uint32_t> ParseIpv4(std::string_view text);
// A host-order IPv4 address as dotted text.
std::string DottedAddress(uint32_t address);

class AddressList {
 public:
  // Parses `text`; nullopt when any item is malformed (an account's list is then refused).
  static std::optional<AddressList> Parse(std::string_view text);

  bool Contains(uint32_t address) const;
  bool IsEmpty() const { return m_ranges.empty(); }

 private:
  struct Range {
    uint32_t first;
    uint32_t last;
  };
  std::vector<Range> m_ranges;
};

}  // namespace dbserver
