#pragma once

// Belongs to the event loop.

#include <string>

#include "bridge/state.h"

namespace orva {

/// Gives the session a system prompt that ends in the state block for `prompt`, which is about to run.
/// Changes nothing for an unknown id.
Task<> compose_session_prompt(BridgeState& state, std::string id, std::string prompt);

}  // namespace orva
