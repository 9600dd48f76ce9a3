#pragma once

// Belongs to the event loop.

#include <optional>
#include <string>

#include "bridge/state.h"

namespace orva {

/// The folder whose project files a session's system prompt holds: the root of its workspace while that is
/// open, else the current folder. The id may come from a caller, so it is only ever looked up, and never
/// used as a path.
std::string project_folder(const BridgeState& state, const std::optional<std::string>& workspace_id);

/// Gives the session a system prompt that ends in the state block for `prompt`, which is about to run.
/// Changes nothing for an unknown id.
Task<> compose_session_prompt(BridgeState& state, std::string id, std::string prompt);

}  // namespace orva
