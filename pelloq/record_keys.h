// Reading one field of a library or user record by key, as pages ask for it: the first letters of
// the page's text name the field, without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "tesslink/tesslink.h"

namespace pelloq {

// The field of `info` named by `field` as text (a number in signed decimal); empty when no key
// matches. Text fields end at their terminator or at the end of the field.
std::string LibInfoValue(const LibInfo& info, std::string_view field);
std::string UserInfoValue(const UserInfo& info, std::string_view field);

}  // namespace pelloq
