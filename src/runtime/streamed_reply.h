#pragma once

// How the engine takes in a model's streamed reply while front ends watch it come. Loop thread only.

#include <optional>
#include <string>

#include "async/channel.h"
#include "providers/chat_provider.h"
#include "runtime/events.h"

namespace orva {

struct StreamedReply {
    Message message{.role = Role::Assistant};
    std::optional<TokenUsage> usage;
    /// Why the reply broke off; `message` then holds what had come.
    std::optional<chat_event::Error> stream_error;
};

/// Gathers a streamed reply, and passes its text and reasoning on to `events` as they come.
Task<StreamedReply> receive_reply(ChatStream stream, const Sender<AgentEvent>& events);

}  // namespace orva
