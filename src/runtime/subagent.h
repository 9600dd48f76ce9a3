#pragma once

// Runs on the event loop.

#include <string>

#include "core/session_config.h"
#include "runtime/agent_runtime.h"

namespace orva {

/// Runs one `Automatic` turn in a session of its own, which is never stored and is gone when the call ends
/// or is cancelled. The allowed tools of `config` bind what runs, not only what is offered. Its progress,
/// but for tokens, reasoning and usage, is sent on the runtime's `agent_events`.
Task<Result<std::string>> run_subagent_turn(AgentRuntime& runtime, SessionConfig config, std::string prompt);

}  // namespace orva
