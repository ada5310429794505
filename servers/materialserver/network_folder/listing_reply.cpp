// Writing the listing grammar.
#include "servers/materialserver/network_folder/listing_reply.h"

#include "platform/core/code_page.h"

namespace materialserver {

// The whole reply is built in UTF-8 and converted once, so one unmappable name makes the result
// nullopt. Example: a folder 语文 is written as "dir=语文;pkg=false;url=$".
std::optional<std::string> FormatListingReply(const std::vector<ListingEntry>& entries,
                                              std::string_view host) {
  std::string utf8(kListingStart);
  utf8 += '$';  // the one character the reader skips after "#body"
  for (const ListingEntry& entry : entries) {
    if (entry.kind == ListingEntry::Kind::kFolder) {
      utf8 += "dir=" + entry.name + ";pkg=false;url=$";
    } else {
      const std::string location = entry.location.starts_with('/')
                                       ? "http://" + std::string(host) + entry.location
                                       : entry.location;
      utf8 += "dir=false;pkg=" + entry.name + ";url=" + location + "$";
    }
  }
  utf8 += kListingEnd;
  return platform::Utf8ToAnsi(utf8);
}

std::string FormatNoListing(std::string_view reason) {
  std::string text = "#error## " + std::string(reason) + "\r\n";
  // kReplace substitutes characters the code page lacks. The bare "#error##" line is used only if
  // conversion fails even then.
  return platform::Utf8ToAnsi(text, platform::Unmappable::kReplace).value_or("#error##\r\n");
}

}  // namespace materialserver
