#pragma once

// The route table of the API. Its handlers, in handlers/, one file to an area, run on the event loop: what
// could block goes to the blocking pool.

#include <span>

#include "bridge/state.h"
#include "net/router.h"

namespace orva {

using Route = RouteFor<BridgeState>;

/// Every route that lies behind `auth_middleware`. Who may call which is decided in `access_rules.h`.
std::span<const Route> api_routes();

}  // namespace orva
