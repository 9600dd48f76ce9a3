#pragma once

// How a request to create a session is read, in the several forms in which front ends send it. Plain
// functions of their arguments.

#include <optional>
#include <string>

#include "runtime/prompt/system_prompt.h"
#include "runtime/session_manager.h"

namespace orva {

/// What a creation request asks for, with its agent's tools and permissions. Front ends name these things
/// in several ways, and a value of the wrong type counts as not given. `defaults` may name the "provider"
/// and the "model". The owner is left open.
NewSession read_session_choices(const Json& body, const Json& defaults, const AgentDefinitions& agents);

/// The workspace that a creation request names, open or not.
std::optional<std::string> read_workspace_id(const Json& body);

}  // namespace orva
