#pragma once

// Tells the agent where it stands before each prompt. Belongs to the event loop.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "core/message.h"
#include "memory/memory_backend.h"
#include "runtime/prompt/conversation_index.h"

namespace orva {

/// As much of a session's history as the state block shows. The default is that of an unknown session.
struct ConversationDigest {
    struct Turn {
        bool from_user = false;
        std::string content;
    };

    bool first_turn = false;             ///< The user has said nothing yet.
    std::optional<std::string> summary;  ///< How the latest system message begins.
    std::vector<Turn> last_turns;        ///< The oldest first.
};

/// Copies only a few short excerpts, however long the history is.
[[nodiscard]] ConversationDigest digest_conversation(const std::vector<Message>& messages);

struct StateRequest {
    std::string user_message;  ///< The prompt that is about to run.
    ConversationDigest conversation;
    std::optional<std::string> owner_key;  ///< The session's. It decides which memories are shown.
    RecallScope recall_scope;              ///< The earlier sessions that the session's owner may see.
    std::string directory;
    std::size_t total_sessions = 0;
    std::size_t busy_sessions = 0;
    std::string user_name;  ///< When empty, "el dueño".
    std::string body_name;  ///< When empty, the environment decides.
    std::uint64_t pending_proposals = 0;
    std::uint64_t registered_messages = 0;
};

/// Four sections of a prompt, in this order. Any of them may be empty.
struct StateBlock {
    std::string status_part;
    std::string memory_part;
    std::string thread_part;
    std::string profile_part;
};

/// Never fails: a source that is missing or unreadable only takes its own lines away. `index` must outlive
/// the task; `memory` may be null.
Task<StateBlock> build_state_block(ConversationIndex& index, std::shared_ptr<MemoryBackend> memory,
                                   StateRequest request);

}  // namespace orva
