// Makes the component calls of ended sessions (Session.OnEnd): each object is made by its ProgID,
// its method called with the kept arguments, and released.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_abi.h"
#include "servers/materialserver/pages/asp_session_store.h"

namespace materialserver::pages {

// Creates an object by ProgID asking for IDispatch.
using DispatchFactory = std::function<platform::com::HRESULT(const std::string& progId, void**)>;

// Makes every call, going on past failures (an object that cannot be made, a method it lacks or
// that fails); returns how many failed. Never throws.
size_t MakeSessionEndCalls(const std::vector<SessionEndCall>& calls, const DispatchFactory& create);

}  // namespace materialserver::pages
