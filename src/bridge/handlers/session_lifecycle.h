#pragma once

// The routes that create, change and destroy sessions.

#include "bridge/session_access.h"

namespace orva {

/// Takes any JSON, or no body: what is missing or of another type has a default.
Task<ApiResult<>> create_session(BridgeState& state, AuthIdentity caller, TextBody body);

/// Renames the session, or marks it as seen, completed or archived.
Task<ApiResult<>> update_session(BridgeState& state, AuthIdentity caller, PathParam id, TextBody body);

/// Changes what the session's next runs use, until the daemon stops.
ApiResult<> update_session_config(BridgeState& state, AuthIdentity caller, PathParam id,
                                  JsonBody<ConfigUpdate> body);

/// Answers the same whether or not the caller had such a session.
Task<ApiResult<>> destroy_session(BridgeState& state, AuthIdentity caller, PathParam id);

constexpr auto fields_of(Tag<ConfigUpdate>) {
    return fields("ConfigUpdateRequest", nullable("system_prompt", &ConfigUpdate::system_prompt),
                  nullable("model", &ConfigUpdate::model), nullable("provider", &ConfigUpdate::provider),
                  nullable("temperature", &ConfigUpdate::temperature),
                  nullable("max_tokens", &ConfigUpdate::max_tokens));
}

}  // namespace orva
