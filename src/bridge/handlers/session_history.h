#pragma once

// The routes that show or undo what happened in a session: its messages, diff, todo list, revert.

#include "bridge/session_access.h"

namespace orva {

Task<ApiResult<Response>> get_session_messages(BridgeState& state, AuthIdentity caller, PathParam id);

/// The file changes that the agent asked for. Empty for an unknown session.
Task<Response> get_session_diff(BridgeState& state, AuthIdentity caller, PathParam id);

/// The agent's task list, as it wrote it. Empty for an unknown session.
Task<Json> get_session_todo(BridgeState& state, AuthIdentity caller, PathParam id);

/// Undoes the agent's last edit on disk. The history stays as it is.
Task<ApiResult<>> revert_session(BridgeState& state, AuthIdentity caller, PathParam id, TextBody);

/// Answers 501 for a session that the caller owns: no checkpoints are kept, so nothing can be restored.
ApiResult<> unrevert_session(BridgeState& state, AuthIdentity caller, PathParam id, TextBody);

}  // namespace orva
