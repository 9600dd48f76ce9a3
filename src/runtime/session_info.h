#pragma once

// What the listings show of a session, and the title that stands in for a missing one. Plain values.

#include <optional>
#include <string>
#include <string_view>

#include "core/session_config.h"
#include "support/fields.h"
#include "support/time.h"

namespace orva {

/// `Busy` while a run is active; `Error` after one that failed, but not after one that was cancelled.
enum class SessionStatus { Idle, Busy, Error };

constexpr auto names_of(Tag<SessionStatus>) {
    using enum SessionStatus;
    return enum_names<SessionStatus>({{Idle, "idle"}, {Busy, "busy"}, {Error, "error"}});
}

/// A session as the listings show it. The model and the provider are those that it was started with, which
/// its configuration may have changed since.
struct SessionInfo {
    std::string id;
    std::string agent_id;
    std::string model;
    std::string provider;
    std::optional<std::string> owner_key;
    SessionStatus status = SessionStatus::Idle;
    SystemTime created_at = system_now();  ///< When its actor started: start-up, for a restored session.
};

/// Of a session that starts now.
SessionInfo session_info_of(const SessionConfig& config);

/// "Session " and the first eight characters of the id.
std::string default_session_title(std::string_view session_id);

/// In the store, an empty title stands for the default one.
std::string title_or_default(const SessionConfig& stored);

}  // namespace orva
