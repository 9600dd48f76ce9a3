#pragma once

// The switch of proactivity, "/api/v1/proactivity".

#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

Json get_proactivity(BridgeState& state);

/// Anything but `"enabled": true` switches it off.
Json set_proactivity(BridgeState& state, JsonBody<Json> body);

}  // namespace orva
