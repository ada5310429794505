// The text of a folder listing as the viewer's network folder reads it, in the ANSI code page:
//
//   #body$dir=<folder>;pkg=false;url=$dir=false;pkg=<material>;url=<location>$#end##
//
// The viewer skips the one character after "#body", cuts the rest at "$" into items up to
// "#end##", and reads each item as "dir=" folder ";" key "=" material ";" "url=" location, where
// "false" means "none". Folders come first, then materials, each as its own item.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "servers/materialserver/network_folder/favourites_store.h"

namespace materialserver {

inline constexpr std::string_view kListingStart = "#body";
inline constexpr std::string_view kListingEnd = "#end##";

// The listing reply for `entries` (UTF-8). A location that starts with "/" is a path on this
// server and becomes "http://" + host + location. Nullopt when a text cannot be written in the
// ANSI code page.
std::optional<std::string> FormatListingReply(const std::vector<ListingEntry>& entries,
                                              std::string_view host);

// A reply that carries no listing: `reason` (UTF-8, for people reading it) in the ANSI code page,
// never holding "#body".
std::string FormatNoListing(std::string_view reason);

}  // namespace materialserver
