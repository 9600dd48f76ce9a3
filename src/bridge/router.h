#pragma once

#include "bridge/state.h"
#include "net/router.h"

namespace orva {

/// The whole HTTP API: the route table behind CORS and `auth_middleware`, and the web UI, if its folder is
/// found, behind neither. `state` must outlive the serving. Looks at the disk, so it belongs to start-up.
Router build_router(BridgeState& state);

}  // namespace orva
