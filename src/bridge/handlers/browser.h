#pragma once

// The routes that drive the daemon's browser, below "/api/v1/browser".

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

Task<ApiResult<>> browser_command(BridgeState& state, RawBody body);

/// Runs several commands in order, up to the first that fails.
Task<ApiResult<>> browser_mission(BridgeState& state, RawBody body);

}  // namespace orva
