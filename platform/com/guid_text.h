// GUIDs as registry text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"

namespace platform::com {

std::string GuidToString(const GUID& guid);
// Accepts the braced form in either case; nullopt for anything else.
std::optional<GUID> GuidFromString(std::string_view text);

}  // namespace platform::com
