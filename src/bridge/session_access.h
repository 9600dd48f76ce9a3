#pragma once

// How the handlers reach a session. To a caller who does not own it, a session does not exist.
// Belongs to the event loop.

#include <optional>
#include <string>
#include <vector>

#include "bridge/api_error.h"
#include "bridge/auth_identity.h"
#include "bridge/state.h"

namespace orva {

/// A live session. `live` is valid until the next `co_await`.
struct OwnedSession {
    SessionInfo info;
    const SessionState& live;
};

/// Fails as the session manager does for an unknown id.
RuntimeResult<OwnedSession> find_owned_session(const BridgeState& state, const AuthIdentity& caller,
                                               const std::string& id);

/// `find_owned_session`, failing with `session_not_found(wording, id)`.
ApiResult<OwnedSession> find_owned_session(const BridgeState& state, const AuthIdentity& caller,
                                           const std::string& id, std::string_view wording);

std::vector<OwnedSession> owned_live_sessions(const BridgeState& state, const AuthIdentity& caller);

/// Newest first, each with a title, without their messages. None without a store, or when it fails.
Task<std::vector<StoredSession>> owned_stored_sessions(const BridgeState& state, AuthIdentity caller);

/// Whether the caller may read the session. One that is only stored is for those who own everything.
bool may_read_session(const BridgeState& state, const AuthIdentity& caller, const std::string& id);

/// Whether the caller owns the session by its live key or, when it is only stored, by its stored key.
Task<bool> owns_session(const BridgeState& state, AuthIdentity caller, std::string id);

/// The live history, else the stored one; nothing when there is neither. Tests no ownership.
Task<std::optional<std::vector<Message>>> load_session_messages(const BridgeState& state, std::string id);

/// The routes word their 404 differently, and front ends know these texts.
namespace unknown_session {
inline constexpr std::string_view id_last = "session not found: {}";
inline constexpr std::string_view id_inside = "Session {} not found";
inline constexpr std::string_view id_quoted = "Session '{}' not found";
inline constexpr std::string_view without_id = "session not found";
}  // namespace unknown_session

/// 404 "SESSION_NOT_FOUND" in one of the `unknown_session` wordings.
ApiError session_not_found(std::string_view wording, const std::string& id);

}  // namespace orva
