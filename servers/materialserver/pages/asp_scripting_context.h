// The page context the server hands an object's OnStartPage: a scripting context whose Request
// object answers the request's server variables (REMOTE_ADDR and the rest).
#pragma once

#include <map>
#include <string>

#include "pelloq/page_context.h"
#include "platform/com/com_ptr.h"

namespace materialserver::pages {

// Server variable names are upper case; look-ups ignore case.
using ServerVariableTable = std::map<std::u16string, std::u16string>;

// A new context holding a copy of `variables`; null only when memory runs out.
platform::com::ComPtr<pelloq::IScriptingContext> MakeScriptingContext(
    ServerVariableTable variables);

}  // namespace materialserver::pages
