#pragma once

// Belongs to the event loop. Look a session up again after every `co_await`: it may be gone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/message.h"
#include "core/session_config.h"
#include "storage/stored_session.h"
#include "support/fields.h"

namespace orva {

/// How a session's last turn ended.
enum class SessionRunStatus : std::uint8_t { Idle, Running, Paused, Completed, Error };

/// In lower case, as the store keeps it.
constexpr auto names_of(Tag<SessionRunStatus>) {
    using enum SessionRunStatus;
    return enum_names<SessionRunStatus>({{Idle, "idle"},
                                         {Running, "running"},
                                         {Paused, "paused"},
                                         {Completed, "completed"},
                                         {Error, "error"}});
}

/// The live record of a session. A turn shows here only once it has ended.
struct SessionState {
    /// With the session's id, title and metadata ("owner", "tag", "user_state").
    SessionConfig config;
    std::vector<Message> messages = {};
    std::optional<std::string> workspace_id = {};
    // Of the last turn alone.
    std::uint64_t prompt_tokens = 0;
    std::uint64_t completion_tokens = 0;
    std::uint64_t total_tokens = 0;
    /// As the store holds them; without a store, when the session began and when it was last saved.
    SessionTimes times = {};
    SessionRunStatus status = SessionRunStatus::Idle;
};

/// The live sessions, those of running sub-agents included.
class SessionRegistry {
public:
    /// Replaces a session with the same id.
    SessionState& register_session(SessionConfig config);
    void unregister_session(const std::string& id) { sessions_.erase(id); }

    /// Null for an unknown id.
    SessionState* find(const std::string& id);
    const SessionState* find(const std::string& id) const;

    /// Puts `summary` in the place of the `count` oldest messages, if there are so many. An active turn goes
    /// on with the history that it began with, and adds its own messages to the shortened one when it ends.
    void compact_history(const std::string& id, std::size_t count, Message summary);

private:
    std::unordered_map<std::string, SessionState> sessions_;
};

}  // namespace orva
