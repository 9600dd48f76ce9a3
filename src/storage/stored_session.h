#pragma once

// The forms in which sessions leave the store, and in which another body's copies come into it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/message.h"
#include "core/session_config.h"
#include "core/timestamp.h"

namespace orva {

/// When a session was made and when it last changed, as the store holds them.
struct SessionTimes {
    Timestamp created_at = current_timestamp();
    Timestamp updated_at = created_at;

    friend bool operator==(const SessionTimes&, const SessionTimes&) = default;
};

/// One session as the store returns it.
struct StoredSession {
    SessionConfig config;
    std::vector<Message> messages;
    std::string status;  ///< "idle" after creation, else what `update_status` last wrote.
    Timestamp created_at;
    Timestamp updated_at;
    std::int64_t total_tokens_used = 0;
    std::int64_t tool_calls_count = 0;
};

/// Everything in a store.
struct AllSessions {
    struct Unreadable {
        std::string id;
        CoreError error;
    };

    std::vector<StoredSession> sessions;  ///< With their messages, newest first.
    std::vector<Unreadable> unreadable;   ///< Left out because their history cannot be read.
};

/// Another body's copy of a session.
struct IncomingSession {
    SessionConfig config;  ///< A new session takes all of it, a stored one only the title.
    std::string status;    ///< For a stored session; a new one starts "idle".
    std::string updated_at;
    std::vector<Message> messages;
    /// What the copy talks to, where it says: over `config` for a new session, over what is stored for
    /// another. What it leaves out stays as it is.
    std::optional<std::string> provider = {};
    std::optional<std::string> model = {};
};

/// Whether an incoming copy replaces the one that is stored.
using MergeRule = std::function<bool(const StoredSession& held, const IncomingSession& incoming)>;

struct MergeOutcome {
    bool applied = false;
    std::optional<CoreError> load_failure;  ///< Set when the local copy was unreadable, and so left alone.
    /// When applied: the session as the store now holds it, messages too, as a start would read it.
    StoredSession stored;
};

}  // namespace orva
