// Pages keep values with `Session("user") = name` and set cookies with
// `Response.Cookies("lang") = "zh"`: an assignment to a call, which JavaScript refuses. Before the
// page's script runs, such assignments to the known collections become assignments to their
// `Contents` member: `Session.Contents["user"] = name`. Strings, comments and regular
// expressions are left alone, reads stay calls, and no line breaks are added or removed, so
// error lines stay right.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace materialserver::pages {

// `collections`: dotted names such as "Session" and "Response.Cookies".
std::string RewriteItemAssignments(std::string_view script,
                                   std::span<const std::string_view> collections);

}  // namespace materialserver::pages
