#pragma once

#include "runtime/prompt/system_prompt.h"

namespace orva {

/// The agents of `default-agents.json` beside the executable, or else the one that is built in. Blocks.
AgentDefinitions load_default_agents();

}  // namespace orva
