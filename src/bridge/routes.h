#pragma once

#include <span>

#include "bridge/state.h"
#include "net/router.h"

namespace orva {

using Route = RouteFor<BridgeState>;

/// Every route that lies behind `auth_middleware`. Who may call which is decided in `access_rules.h`.
std::span<const Route> api_routes();

}  // namespace orva
